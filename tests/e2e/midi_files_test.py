"""MIDI files in the real program: "Zapisz" and "Wczytaj" through a stand-in zenity, and a file
given on the command line, with the length of the loaded recording on the status line.

Usage: midi_files_test.py PATH_TO_SORVENA
"""

import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

STATUS_COLOUR = (255, 180, 100)
STATUS_ROW = (175, 206)  # y range of the status line
SAVE_BUTTON = (670, 27)  # "Zapisz": x 630, w 80, y 10, h 35
LOAD_BUTTON = (760, 27)  # "Wczytaj": x 720, w 80

def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def our_midi_file(events):
    """A file in the program's own layout: (time_ms, note, velocity, is_on) events."""
    track = b""
    previous = 0
    for time_ms, note, velocity, on in events:
        track += vlq(time_ms - previous) + bytes([0x90 if on else 0x80, note, velocity])
        previous = time_ms
    track += b"\x00\xff\x2f\x00"
    return (b"MThd" + struct.pack(">IHHH", 6, 0, 1, 500) + b"MTrk" + struct.pack(">I", len(track))
            + track)

# A C major chord held for a while; the recording lasts 83.456 s, which the status line shows.
SONG = our_midi_file([(1500, 60, 100, True), (1500, 64, 100, True), (1500, 67, 100, True),
                      (83456, 60, 0, False), (83456, 64, 0, False), (83456, 67, 0, False)])


def status_pixels(shot):
    return frozenset((x, y) for x, y, c in shot.region(0, STATUS_ROW[0], 700, STATUS_ROW[1])
                     if c == STATUS_COLOUR)


class MidiFilesTest(unittest.TestCase):
    def setUp(self):
        self.session = harness.Session().__enter__()
        self.addCleanup(self.session.__exit__, None, None, None)
        self.zenity = harness.StandInZenity(self.session.dir)
        self.song = os.path.join(self.session.dir, "piosenka.mid")
        with open(self.song, "wb") as f:
            f.write(SONG)

    def start_main_screen(self, args=()):
        prog = self.session.start(args, path_prefix=self.zenity.folder)
        shot = prog.leave_start_menu(status_pixels, what="the main screen's status line")
        return prog, status_pixels(shot)

    def close(self, prog):
        prog.close_window()
        self.assertEqual(prog.wait_exit(), 0, prog.console())

    def test_save_writes_the_recording_where_the_dialog_says(self):
        prog, _ = self.start_main_screen([self.song])
        prog.wait_stdout("Pomyslnie wczytano plik" + self.song + "Gotowy do odtworzenia")

        target = os.path.join(self.session.dir, "zapis")  # no extension is added
        self.zenity.answer(0, target)
        prog.click(*SAVE_BUTTON)
        prog.wait_stdout("Wyeksportowano melodie do pliku " + target + "\n")
        out = prog.stdout()
        self.assertIn("Otwieranie okna zapisu pliku...\nWybrana sciezka do zapisu: " + target + "\n",
                      out)
        with open(target, "rb") as f:
            self.assertEqual(f.read(), SONG, "the loaded recording saved back byte for byte")
        args = self.zenity.args()
        self.assertIn("--save", args)
        self.assertIn("--filename=nagranie.mid", args)
        self.assertEqual([a for a in args if a.startswith("--file-filter=")],
                         ["--file-filter=Pliki MIDI (.mid, .midi) | *.mid *.midi",
                          "--file-filter=Wszystkie pliki (.) | *"])

        # Cancelling writes nothing and says so.
        self.zenity.answer(1)
        prog.click(*SAVE_BUTTON)
        prog.wait_stdout("Anulowano zapis pliku lub wystapil blad: ")
        self.zenity.answer(1)
        prog.click(*LOAD_BUTTON)
        prog.wait_stdout("Uzytkownik anulowal wybor pliku.\n")
        self.assertEqual(prog.stdout().count("Wyeksportowano melodie do pliku "), 1)
        self.close(prog)

    def test_loaded_file_shows_its_length_on_the_status_line(self):
        prog, empty_status = self.start_main_screen()
        self.zenity.answer(0, self.song)
        prog.click(*LOAD_BUTTON)
        prog.wait_stdout("Pomyslnie wybrano plik MID: " + self.song + "\nPomyslnie wczytano plik "
                         + self.song + "Gotowy do odtworzenia\n")
        args = self.zenity.args()
        self.assertNotIn("--save", args)
        self.assertNotIn("--multiple", args)
        self.assertEqual([a for a in args if a.startswith("--file-filter=")],
                         ["--file-filter=Pliki MIDI (.mid, .midi) | *.mid *.midi",
                          "--file-filter=Wszystkie pliki (.) | *"])
        shot = prog.wait_shot(lambda s: status_pixels(s) and status_pixels(s) != empty_status,
                              what="the loaded recording's length on the status line")
        loaded_status = status_pixels(shot)

        # A file that is no MIDI file keeps the recording.
        broken = os.path.join(self.session.dir, "notatka.txt")
        with open(broken, "w") as f:
            f.write("to nie jest plik MIDI\n")
        self.zenity.answer(0, broken)
        prog.click(*LOAD_BUTTON)
        prog.wait_stdout("Blad podczas wczytywania pliku " + broken + "\n")
        self.assertEqual(status_pixels(prog.screenshot()), loaded_status)
        self.close(prog)

        # The same file from the command line shows the same length from the first frame on.
        prog, status = self.start_main_screen([self.song])
        self.assertIn("Otwieranie pliku skojarzonego: " + self.song + "\nPomyslnie wczytano plik"
                      + self.song + "Gotowy do odtworzenia\n", prog.stdout())
        self.assertEqual(status, loaded_status)
        self.close(prog)

    def test_missing_command_line_file_is_reported_and_the_program_runs(self):
        missing = os.path.join(self.session.dir, "brak.mid")
        prog, status = self.start_main_screen([missing])
        self.assertIn("Blad podczas wczytywania pliku " + missing + ": No such file or directory\n",
                      prog.stdout())
        self.assertIn("Nie udalo sie otworzyc pliku: " + missing + "\n", prog.stderr())
        self.close(prog)

    def test_closing_the_program_ends_an_open_dialog(self):
        prog, _ = self.start_main_screen()
        self.zenity.answer("wait")
        prog.click(*SAVE_BUTTON)
        pid_file = self.zenity.pid_file()

        def started():
            with open(pid_file) as f:
                return f.read().strip()
        pid = harness.wait_for(started, what="the dialog to open")
        self.close(prog)

        def gone():
            try:
                os.kill(int(pid), 0)
                return False
            except ProcessLookupError:
                return True
        harness.wait_for(gone, what="the dialog to end with the program")
        self.assertNotIn("Anulowano", prog.stdout())


if __name__ == "__main__":
    harness.run_tests()
