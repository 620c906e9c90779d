"""The progression drill with voice leading graded and in tempo, in the real program: the distance
the voices moved printed after a change played in an inversion, and at tempo 60 a click once a
second in the sound captured by SDL's disk audio driver, with a "Rytm:" line for each change.

Usage: practice_tempo_test.py PATH_TO_SORVENA
"""

import json
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

RIGHT = re.compile(r"^\[Cwiczenia\] DOBRZE: (\S+) [0-9.]+ s$", re.M)
TARGET = re.compile(r"^\[Cwiczenia\] ZAGRAJ: (\S+) \(([^,]+), ([^)]+)\)$", re.M)
RHYTHM = re.compile(r"^\[Cwiczenia\] Rytm: ([+-]?\d+) ms$", re.M)

# The computer keyboard at its default base, C4: chords of I-IV-V-I in C-dur, the bass first.
C_E_G = ("z", "c", "b")
C_F_A = ("z", "v", "n")  # F over C: an inversion, as a pianist leads the voices
F_A_C = ("v", "n", "q")
G_B_D = ("b", "m", "w")


def start_drill(session, settings):
    config = os.path.join(session.home, ".config", "sorvena")
    os.makedirs(config)
    with open(os.path.join(config, "practice.json"), "w", encoding="utf-8") as f:
        json.dump(dict({"drill": "progresje", "key": "C-dur", "progressions": ["I-IV-V-I"]},
                       **settings), f)
    prog = session.start(env={"XDG_DATA_HOME": os.path.join(session.dir, "data")})
    prog.leave_start_menu()
    return prog


def play(prog, keys, answers):
    """The bass held, the other keys tapped, then let go; waits for the answer counted."""
    bass, *others = keys
    prog.keydown(bass)
    prog.key(*others)
    prog.keyup(bass)
    harness.wait_for(lambda: len(RIGHT.findall(prog.stdout())) >= answers,
                     what="answer %d" % answers)


def click_onsets(samples, threshold=0.02, quiet=2000):
    """Frames where a click starts: a sample above threshold after `quiet` frames below it."""
    onsets = []
    last_loud = -quiet
    for i, s in enumerate(samples):
        if abs(s) > threshold:
            if i - last_loud >= quiet:
                onsets.append(i)
            last_loud = i
    return onsets


class PracticeTempoTest(unittest.TestCase):
    def test_a_change_in_an_inversion_says_how_far_the_voices_moved(self):
        with harness.Session() as session:
            prog = start_drill(session, {"voice_leading": True})
            prog.key("F2")
            harness.wait_for(lambda: len(TARGET.findall(prog.stdout())) >= 1, what="the I")
            play(prog, C_E_G, 1)
            harness.wait_for(lambda: len(TARGET.findall(prog.stdout())) >= 2, what="the IV")
            play(prog, C_F_A, 2)
            self.assertEqual(RIGHT.findall(prog.stdout()), ["C", "F"], prog.console())
            self.assertIn("[Cwiczenia] DOBRZE: F ", prog.stdout())
            self.assertIn("\n[Cwiczenia] Prowadzenie glosow: 3 (najmniej 3)\n", prog.stdout())
            self.assertNotIn("[Cwiczenia] Blad", prog.stdout(), prog.console())
            self.assertNotIn("Rytm:", prog.stdout(), "no tempo asked for")
            prog.key("Escape")
            prog.close_window()
            self.assertEqual(prog.wait_exit(), 0, prog.console())

    def test_at_tempo_60_a_click_each_second_and_each_change_placed(self):
        with harness.Session() as session:
            prog = start_drill(session, {"tempo": 60})
            before = prog.audio_frames()
            prog.key("F2")
            # Four seconds of sound from the drill's opening: at least three clicks, a second
            # apart to the frame, counted by the audio callback.
            left, right = prog.wait_audio(before, 5 * harness.AUDIO_RATE)
            onsets = click_onsets(left)
            self.assertGreaterEqual(len(onsets), 4, prog.console())
            gaps = [b - a for a, b in zip(onsets, onsets[1:])]
            for gap in gaps:
                self.assertAlmostEqual(gap, harness.AUDIO_RATE, delta=2, msg=str(onsets))
            # The bar's first beat is louder than the others.
            peaks = [max(abs(s) for s in left[i:i + 1000]) for i in onsets]
            self.assertEqual(len(set(round(p, 3) for p in peaks)), 2, peaks)

            # Each chord of the progression answered: one Rytm line per change.
            for n, keys in enumerate([C_E_G, F_A_C, G_B_D, C_E_G], start=1):
                harness.wait_for(lambda: len(TARGET.findall(prog.stdout())) >= n,
                                 what="target %d" % n)
                play(prog, keys, n)
                harness.wait_for(lambda: len(RHYTHM.findall(prog.stdout())) >= n,
                                 what="Rytm line %d" % n)
            self.assertEqual(RIGHT.findall(prog.stdout()), ["C", "F", "G", "C"], prog.console())
            self.assertEqual(len(RHYTHM.findall(prog.stdout())), 4, prog.console())
            prog.key("Escape")
            prog.close_window()
            self.assertEqual(prog.wait_exit(), 0, prog.console())


if __name__ == "__main__":
    harness.run_tests()
