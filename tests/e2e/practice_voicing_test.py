"""Voicings and the wider chord vocabulary in the real program, on a JACK MIDI keyboard:
practice.json asks for a type of the wider vocabulary, then for minor sevenths in the rootless A
voicing; each target named on the console is played as the keyboard would play it. The rootless
chord is accepted; the same chord with its root added is a miss that says why.

Usage: practice_voicing_test.py PATH_TO_SORVENA, with SORVENA_JACK_MIDI_SENDER naming the keyboard
program of the tests (CTest sets it).
"""

import json
import os
import re
import shutil
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from midi_input_test import KEYBOARD_CLIENT, SENDER, keyboard  # noqa: E402

LETTERS = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}
TARGET = re.compile(r"^\[Cwiczenia\] ZAGRAJ: (\S+)$", re.M)
RIGHT = re.compile(r"^\[Cwiczenia\] DOBRZE: (\S+) [0-9.]+ s", re.M)
MISS = re.compile(r"^\[Cwiczenia\] Blad: (\S+) (.*)$", re.M)


def root_of(symbol):
    match = re.match(r"([A-G])(#|b)?", symbol)
    return (LETTERS[match.group(1)] + {"#": 1, "b": -1, None: 0}[match.group(2)]) % 12


class PracticeVoicingTest(unittest.TestCase):
    def drill(self, settings, play):
        """Starts the program with the settings and calls play(prog, send, target, answered)."""
        if not SENDER or not shutil.which("jackd"):
            self.skipTest("no MIDI keyboard program or no jackd")
        with harness.Session(jack=True) as session, keyboard(session.env()) as keys:
            config = os.path.join(session.home, ".config", "sorvena")
            os.makedirs(config)
            with open(os.path.join(config, "practice.json"), "w", encoding="utf-8") as f:
                json.dump(settings, f)
            prog = session.start(env={"XDG_DATA_HOME": os.path.join(session.dir, "data")})
            try:
                prog.wait_stdout("Polaczono z urzadzeniem: %s:keys\n" % KEYBOARD_CLIENT)
            except AssertionError as failure:
                self.fail("%s\n%s" % (failure, prog.console()))
            prog.leave_start_menu()
            prog.key("F2")

            def chord(notes):
                for note in notes:
                    keys.send("on %d 90" % note)
                time.sleep(0.2)
                for note in notes:
                    keys.send("off %d" % note)
                time.sleep(0.2)

            def target(n):
                harness.wait_for(lambda: len(TARGET.findall(prog.stdout())) >= n,
                                 what="target %d" % n)
                return TARGET.findall(prog.stdout())[n - 1]

            def answered(n):
                harness.wait_for(lambda: len(RIGHT.findall(prog.stdout())) >= n,
                                 what="answer %d" % n)
                return RIGHT.findall(prog.stdout())[n - 1]

            play(prog, chord, target, answered)

    def test_a_type_of_the_wider_vocabulary_with_its_fifth_left_out(self):
        def play(prog, chord, target, answered):
            for n in (1, 2):
                symbol = target(n)
                self.assertTrue(symbol.endswith("13"), prog.console())
                root = 48 + root_of(symbol)
                # Root, third, seventh and thirteenth: fifth, ninth and eleventh left out.
                chord([root, root + 4, root + 10, root + 21])
                self.assertEqual(answered(n), symbol, prog.console())
            self.assertEqual(MISS.findall(prog.stdout()), [], prog.console())

        self.drill({"types": ["13"], "roots": "C-dur"}, play)

    def test_rootless_a_accepted_without_its_root_and_refused_with_it(self):
        def play(prog, chord, target, answered):
            symbol = target(1)
            self.assertTrue(symbol.endswith("m7"), prog.console())
            root = root_of(symbol)
            # 3-5-7-9 from the bottom, from the third above C3.
            third = 48 + (root + 3) % 12
            rootless = [third, third + 4, third + 7, third + 11]
            chord(rootless)
            self.assertEqual(answered(1), symbol, prog.console())
            second = target(2)
            third = 48 + (root_of(second) + 3) % 12
            chord([36 + root_of(second), third, third + 4, third + 7, third + 11])
            harness.wait_for(lambda: MISS.findall(prog.stdout()), what="the miss")
            self.assertEqual(MISS.findall(prog.stdout())[0],
                             (second, "dobry akord, inny uklad: pryma zbedna w ukladzie "
                                      "bez prymy A (3-5-7-9)"), prog.console())
            chord([third, third + 4, third + 7, third + 11])
            self.assertEqual(answered(2), second, prog.console())

        self.drill({"types": ["m7"], "roots": "C-dur", "voicing": "rootless-a"}, play)

    def test_ii_v_i_with_rootless_a_and_b_through_one_key(self):
        progression_target = re.compile(r"^\[Cwiczenia\] ZAGRAJ: (\S+) \(([^,]+), F-dur\)$", re.M)

        def play(prog, chord, target, answered):
            # Gm7 A: Bb D F A; C7 B: Bb D E A; Fmaj7 A: A C E G.
            voicings = [("Gm7", [58, 62, 65, 69]), ("C7", [58, 62, 64, 69]),
                        ("Fmaj7", [57, 60, 64, 67])]
            for n, (symbol, notes) in enumerate(voicings, start=1):
                harness.wait_for(lambda: len(progression_target.findall(prog.stdout())) >= n,
                                 what="target %d: %s" % (n, symbol))
                self.assertEqual(progression_target.findall(prog.stdout())[n - 1][0], symbol,
                                 prog.console())
                chord(notes)
                self.assertEqual(answered(n), symbol, prog.console())
            self.assertEqual(MISS.findall(prog.stdout()), [], prog.console())

        self.drill({"drill": "progresje", "key": "F-dur", "progressions": ["ii-V-I"],
                    "voicing": "rootless-a", "voice_leading": True}, play)

    def test_a_two_hand_target_graded_hand_by_hand(self):
        def play(prog, chord, target, answered):
            symbol = target(1)
            root = root_of(symbol)
            # The root below the split (F3), the chord above it without its third.
            chord([36 + root, 60 + root, 60 + (root + 7) % 12 + (12 if root > 4 else 0)])
            harness.wait_for(lambda: MISS.findall(prog.stdout()), what="the miss")
            self.assertEqual(MISS.findall(prog.stdout())[0][0], symbol, prog.console())
            self.assertTrue(MISS.findall(prog.stdout())[0][1].startswith(
                "Lewa reka: dobrze. Prawa reka: brakuje "), prog.console())
            # Both hands right: the root in octaves below, the triad above.
            chord([36 + root, 48 + root, 60 + root, 64 + root, 67 + root])
            self.assertEqual(answered(1), symbol, prog.console())

        self.drill({"types": [""], "roots": "C-dur", "voicing": "lh-bas-rh-akord", "split": 53},
                   play)


if __name__ == "__main__":
    harness.run_tests()
