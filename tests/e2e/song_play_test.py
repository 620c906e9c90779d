"""A song played on a JACK MIDI keyboard in the real program, opened with --song: waiting at each
change (a right chord, a wrong one, the time taken) and in tempo after the count-in (on time, late
by 100 ms, a wrong chord, a missed change), with the console's "[Piosenka]" lines; and songs
chosen in the "Wczytaj piosenkę" dialog (a stand-in zenity), the bad ones changing nothing.

The test cannot see the program's clock, so in tempo it plays every chord on its own clock from
the first one, and checks the offsets the program prints against each other: a chord played
100 ms later than the first one's place must read 100 ms later, to within 5 ms.

Usage: song_play_test.py PATH_TO_SORVENA, with SORVENA_JACK_MIDI_SENDER naming the keyboard
program of the tests (CTest sets it).
"""

import os
import re
import shutil
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from midi_input_test import KEYBOARD_CLIENT, SENDER, keyboard  # noqa: E402

C = (48, 52, 55)
F = (48, 53, 57)  # F over C, as a pianist leads the voices
G7 = (43, 53, 59, 62)
AM = (45, 52, 60)
CMAJ7 = (48, 52, 55, 59)

RIGHT_TEMPO = re.compile(r"^\[Piosenka\] TAKT (\d+\.\d+) (\S+) DOBRZE ([+-]?\d+) ms$", re.M)
LINES = re.compile(r"^\[Piosenka\] (?:TAKT|Koniec).*$", re.M)


def play(keys, notes, hold=0.25):
    """The chord, its notes at once; the time its last note went, on the test's clock."""
    for note in notes:
        before = time.monotonic()
        keys.send("on %d 90" % note)
    sent = (before + time.monotonic()) / 2
    time.sleep(hold)
    for note in notes:
        keys.send("off %d" % note)
    return sent


def sleep_until(moment):
    while True:
        left = moment - time.monotonic()
        if left <= 0:
            return
        time.sleep(min(left, 0.05) if left > 0.003 else 0)


class SongPlayTest(unittest.TestCase):
    def setUp(self):
        if not SENDER or not shutil.which("jackd"):
            self.skipTest("no MIDI keyboard program or no jackd")

    def start(self, session, keys, args):
        song = os.path.join(session.dir, "piosenka.txt")
        with open(song, "w", encoding="utf-8") as f:
            f.write("Title: Proba\nTempo: 120\n| C | F | G7 | Am | C |\n")
        prog = session.start(args=["--song", song, *args],
                             env={"XDG_DATA_HOME": os.path.join(session.dir, "data")})
        try:
            prog.wait_stdout("Polaczono z urzadzeniem: %s:keys\n" % KEYBOARD_CLIENT)
        except AssertionError as failure:
            self.fail("%s\n%s" % (failure, prog.console()))
        prog.wait_stdout("[Piosenka] Wczytano: Proba (5 zmian)\n")
        return prog

    def finish(self, prog):
        prog.key("Escape")
        prog.close_window()
        self.assertEqual(prog.wait_exit(), 0, prog.console())

    def test_waiting_for_each_chord(self):
        with harness.Session(jack=True) as session, keyboard(session.env()) as keys:
            prog = self.start(session, keys, [])
            prog.wait_stdout("[Piosenka] Start\n")
            for chord in [C, CMAJ7, F, G7, AM, C]:
                play(keys, chord)
                time.sleep(0.75)
            prog.wait_stdout("[Piosenka] Koniec:")
            lines = LINES.findall(prog.stdout())
            self.assertEqual(len(lines), 7, prog.console())
            self.assertRegex(lines[0], r"^\[Piosenka\] TAKT 1\.1 C DOBRZE \d+\.\d s$")
            self.assertEqual(lines[1], "[Piosenka] TAKT 2.1 F Blad: Brakuje: F A  Zbedne: E G B")
            # Each later chord a second after the one before: 0.25 s held, 0.75 s apart.
            for line, where in zip(lines[2:6], ["2.1 F", "3.1 G7", "4.1 Am", "5.1 C"]):
                match = re.match(r"^\[Piosenka\] TAKT %s DOBRZE (\d+\.\d) s$" % re.escape(where),
                                 line)
                self.assertIsNotNone(match, lines)
                expected = 2.0 if where == "2.1 F" else 1.0
                self.assertAlmostEqual(float(match.group(1)), expected, delta=0.15, msg=lines)
            self.assertRegex(lines[6], r"^\[Piosenka\] Koniec: 4 z 5, mediana 1\.\d s$")
            self.finish(prog)

    def test_in_tempo_on_time_late_wrong_and_missed(self):
        # A short JACK period, the notes' times being taken in its cycles; every client waited
        # for, so that a busy machine drops no note between them.
        with harness.Session(jack=True, jack_period=128, jack_sync=True) as session, keyboard(session.env()) as keys:
            prog = self.start(session, keys, ["--tempo", "120"])
            self.assertNotIn("[Piosenka] Start", prog.stdout())
            prog.key("space")
            prog.wait_stdout("[Piosenka] Start\n")
            seen = time.monotonic()
            # 120 bpm: a bar is 2 s, the count-in bar first. The first chord where the test
            # sees bar 1; every later one placed from it.
            sleep_until(seen + 2.0)
            first = play(keys, C, hold=0.3)
            sleep_until(first + 2.1)
            second = play(keys, F, hold=0.3)  # late by 100 ms
            sleep_until(first + 4.0)
            play(keys, AM, hold=0.3)  # for G7: wrong
            # Nothing for Am in bar 4; C in bar 5 on the first chord's place.
            sleep_until(first + 8.0)
            fifth = play(keys, C, hold=0.3)
            prog.wait_stdout("[Piosenka] Koniec:", deadline=harness.DEFAULT_DEADLINE + 5)
            lines = LINES.findall(prog.stdout())
            self.assertEqual(len(lines), 6, prog.console())
            right = RIGHT_TEMPO.findall(prog.stdout())
            self.assertEqual([(w, s) for w, s, _ in right], [("1.1", "C"), ("2.1", "F"),
                                                               ("5.1", "C")], prog.console())
            offsets = [int(o) for _, _, o in right]
            # The first chord was played a bar after the Start line was seen: near its beat. The
            # line comes on the frame after the sound device took up the first click, which may
            # be a buffer of SDL's disk driver (93 ms) after it.
            self.assertLess(abs(offsets[0] - round((first - seen - 2.0) * 1000)), 150, lines)
            played = [round((second - first) * 1000) - 2000, round((fifth - first) * 1000) - 8000]
            self.assertAlmostEqual(offsets[1] - offsets[0], played[0], delta=5, msg=lines)
            self.assertAlmostEqual(offsets[2] - offsets[0], played[1], delta=5, msg=lines)
            self.assertAlmostEqual(played[0], 100, delta=30, msg="the test played it late")
            self.assertEqual(lines[2], "[Piosenka] TAKT 3.1 G7 Blad: Brakuje: F G B  Zbedne: C E A")
            self.assertEqual(lines[3], "[Piosenka] TAKT 4.1 Am Blad: nic nie zagrano")
            self.assertRegex(lines[5], r"^\[Piosenka\] Koniec: 3 z 5, mediana -?\d+ ms$")
            self.finish(prog)


class SongDialogTest(unittest.TestCase):
    def test_a_bad_file_chosen_leaves_the_song_and_a_good_one_opens(self):
        with harness.Session() as session:
            zenity = harness.StandInZenity(session.dir)
            song = os.path.join(session.dir, "blues.txt")
            with open(song, "w", encoding="utf-8") as f:
                f.write("Title: Blues\n| C7 | F7 | C7 | G7 |\n")
            broken = os.path.join(session.dir, "zly.musicxml")
            with open(broken, "w", encoding="utf-8") as f:
                f.write("<score-partwise><part><measure><harmony>")
            other = os.path.join(session.dir, "jazz.txt")
            with open(other, "w", encoding="utf-8") as f:
                f.write("Title: Jazz\n| Dm7 | G7 | Cmaj7 |\n")
            prog = session.start(["--song", song], path_prefix=zenity.folder,
                                 env={"XDG_DATA_HOME": os.path.join(session.dir, "data")})
            prog.wait_stdout("[Piosenka] Wczytano: Blues (4 zmian)\n")
            for path, line in [(broken, "[Piosenka] Nie moge wczytac %s: " % broken),
                               (session.dir, "[Piosenka] Nie moge wczytac %s: to jest folder"
                                % session.dir),
                               (other, "[Piosenka] Wczytano: Jazz (3 zmian)\n")]:
                zenity.answer(0, path)
                prog.key("o")
                prog.wait_stdout(line)
                self.assertIn("--title=Wczytaj piosenkę", zenity.args())
            # The broken files changed nothing: no song opened between them.
            self.assertEqual(prog.stdout().count("[Piosenka] Wczytano:"), 2, prog.console())
            # The Ćwiczenia button leads from the song screen to the practice mode's drill.
            prog.click(985, 27)
            prog.wait_stdout("[Cwiczenia] ZAGRAJ: ")
            prog.key("F3")
            prog.key("Escape")
            prog.close_window()
            self.assertEqual(prog.wait_exit(), 0, prog.console())


if __name__ == "__main__":
    harness.run_tests()
