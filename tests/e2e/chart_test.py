"""`sorvena --chart FILE` as a user runs it: no window (no display is named), the chart on the
standard output, one change a line, the count last; a file it cannot read exits 1 with the
reason on the error stream. Reads the shipped songs too.

Usage: chart_test.py PATH_TO_SORVENA
"""

import os
import subprocess
import sys
import tempfile
import unittest

SORVENA = None
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def run(*arguments):
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    return subprocess.run([SORVENA, *arguments], capture_output=True, text=True, timeout=30,
                          env=environment)


class ChartCommand(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.folder.cleanup()

    def write(self, name, content, mode="w"):
        path = os.path.join(self.folder.name, name)
        with open(path, mode) as file:
            file.write(content)
        return path

    def test_a_plain_chart_is_printed_change_by_change(self):
        path = self.write("autumn.txt", "Title: x\nTime: 4/4\n| Cm7 F7 | Bbmaj7 | % | Xyz7 |\n"
                                        "| Xyz7 | N.C. | C7(b9,#11) |\n")
        result = run("--chart", path)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.splitlines(), [
            "1.1 Cm7 C Eb Bb",
            "1.3 F7 F A Eb",
            "2.1 Bbmaj7 Bb D A",
            "3.1 Bbmaj7 Bb D A",
            "4.1 Xyz7 ?",
            "5.1 Xyz7 ?",
            "6.1 N.C. -",
            "7.1 C7(b9,#11) C E Bb Db F#",
            "# zmiany 8 nieznane 2",
        ])
        # The unknown symbol is named once, with its first bar.
        self.assertEqual(result.stderr, "Nieznany akord: Xyz7 (takt 4)\n")

    def test_lyrics_without_beats_number_one_change_a_bar(self):
        path = self.write("song.cho", "{title: T}\n{x_unknown: 1}\n[G]One [D/F#]two\n[Em]three\n")
        result = run("--chart=" + path)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, "1.1 G G B D\n2.1 D/F# D F# A\n3.1 Em E G B\n"
                                        "# zmiany 3 nieznane 0\n")
        self.assertEqual(result.stderr, "Pominieto: directive: x_unknown\n")

    def test_files_it_cannot_read_exit_1_with_the_reason(self):
        big = self.write("big.txt", "")
        with open(big, "wb") as file:
            file.truncate(17 * 1024 * 1024)
        cases = [
            (os.path.join(self.folder.name, "missing.txt"), "nie ma takiego pliku"),
            (self.folder.name, "to jest folder, nie plik"),
            (self.write("letter.txt", "Dear friend,\nhow are you?\n"), "w pliku nie ma akordow"),
            (self.write("empty.cho", ""), "plik jest pusty"),
            (self.write("broken.musicxml", "<score-partwise><part>"), "uszkodzony plik XML"),
            (self.write("notes.mid", "not a midi file at all"), "to nie jest plik MIDI"),
            (self.write("song.mxl", "PK\x03\x04 broken"), "archiwum .mxl"),
            (big, "plik za duzy (ponad 16 MB)"),
        ]
        for path, reason in cases:
            with self.subTest(path=path):
                result = run("--chart", path)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, "")
                self.assertTrue(result.stderr.startswith("Blad: nie moge wczytac piosenki "),
                                result.stderr)
                self.assertIn(reason, result.stderr)
        result = run("--chart")
        self.assertEqual(result.returncode, 1)
        self.assertIn("nie ma takiego pliku", result.stderr)

    def test_every_shipped_song_reads_whole(self):
        folder = os.path.join(SOURCE, "data", "piosenki")
        names = sorted(os.listdir(folder))
        self.assertGreaterEqual(len(names), 5)
        for name in names:
            with self.subTest(song=name):
                result = run("--chart", os.path.join(folder, name))
                self.assertEqual(result.returncode, 0, result.stderr)
                last = result.stdout.splitlines()[-1].split()
                self.assertEqual(last[:2], ["#", "zmiany"])
                self.assertGreater(int(last[2]), 0)
                self.assertEqual(last[3:], ["nieznane", "0"])


if __name__ == "__main__":
    SORVENA = os.path.abspath(sys.argv.pop(1))
    unittest.main()
