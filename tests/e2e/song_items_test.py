"""A song's hard spot drilled in the practice mode, in the real program: a song played twice on a
JACK MIDI keyboard with the same change missed both times, then the practice mode (the Cwiczenia
button) asks for that change, its two chords in turn, named with the song and bar.

Usage: song_items_test.py PATH_TO_SORVENA, with SORVENA_JACK_MIDI_SENDER naming the keyboard
program of the tests (CTest sets it).
"""

import os
import shutil
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from midi_input_test import KEYBOARD_CLIENT, SENDER, keyboard  # noqa: E402
from song_play_test import play  # noqa: E402

C = (48, 52, 55)
F = (53, 57, 60)
CMAJ7 = (48, 52, 55, 59)
SPOT = "(Z piosenki: piosenka, takt 2: C -> F)"


def seen(prog, text, times):
    """Waits until the program has printed text this many times."""
    harness.wait_for(lambda: prog.stdout().count(text) >= times, harness.DEFAULT_DEADLINE,
                     "%r %d times on stdout" % (text, times))


class SongItemsTest(unittest.TestCase):
    def setUp(self):
        if not SENDER or not shutil.which("jackd"):
            self.skipTest("no MIDI keyboard program or no jackd")

    def test_a_change_missed_twice_is_asked_in_the_practice_mode(self):
        with harness.Session(jack=True) as session, keyboard(session.env()) as keys:
            song = os.path.join(session.dir, "piosenka.txt")
            with open(song, "w", encoding="utf-8") as f:
                f.write("Title: Proba\n| C | F | C |\n")
            prog = session.start(args=["--song", song],
                                 env={"XDG_DATA_HOME": os.path.join(session.dir, "data")})
            try:
                prog.wait_stdout("Polaczono z urzadzeniem: %s:keys\n" % KEYBOARD_CLIENT)
            except AssertionError as failure:
                self.fail("%s\n%s" % (failure, prog.console()))
            prog.wait_stdout("[Piosenka] Start\n")
            for attempt in range(2):
                # C right, a wrong chord for F, then F and C: the change into F went wrong.
                for chord in [C, CMAJ7, F, C]:
                    play(keys, chord)
                    time.sleep(0.5)
                seen(prog, "[Piosenka] Koniec: 2 z 3", attempt + 1)
                if attempt == 0:
                    prog.key("space")
                    seen(prog, "[Piosenka] Start\n", 2)
            self.assertEqual(prog.stdout().count("[Piosenka] TAKT 2.1 F Blad:"), 2, prog.console())
            # Missed twice: the practice mode asks for the change first, chord by chord.
            prog.click(985, 27)
            prog.wait_stdout("[Cwiczenia] ZAGRAJ: C %s\n" % SPOT)
            play(keys, C)
            prog.wait_stdout("[Cwiczenia] ZAGRAJ: F %s\n" % SPOT)
            play(keys, F)
            prog.wait_stdout("[Cwiczenia] DOBRZE: F ")
            prog.key("F3")
            prog.key("Escape")
            prog.close_window()
            self.assertEqual(prog.wait_exit(), 0, prog.console())


if __name__ == "__main__":
    harness.run_tests()
