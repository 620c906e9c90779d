"""The chord drill's other ways of asking in the real program: practice.json's "ask" set to
"nuty" writes the target on the grand staff, answered on the computer keyboard; set to "sluch"
plays the target through the synthesizer, heard in the captured sound with no key pressed and no
key lit; set to "sluch_pryma" plays the root first with its key lit, and after a miss the answer
given and then the target.

Usage: practice_ask_test.py PATH_TO_SORVENA
"""

import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from grand_staff_test import heads_at  # noqa: E402
from practice_test import (Drill, attempts, computer_keys, item_id, piano_mismatches,  # noqa: E402
                           practice_open, voicing, wait_attempts, wrong_third)

LETTERS = "CDEFGAB"
# 0.2 s of sound: enough to tell the chord's notes from others.
WINDOW = 8192


def head_rows(symbol):
    """Rows of the heads of a major triad on a natural root written from C4 up, as the staff
    places them: 4 pixels a diatonic step, middle C on the bass staff's ledger line."""
    rows = []
    for step, note in zip((0, 2, 4), voicing(symbol)):
        diatonic = LETTERS.index(symbol[0]) + step
        rows.append(184 - 4 * (diatonic + 10) if note <= 60 else 120 - 4 * (diatonic - 2))
    return rows


def frequency(note):
    return 440.0 * 2 ** ((note - 69) / 12)


def start_with(session, ask):
    config = os.path.join(session.home, ".config", "sorvena")
    os.makedirs(config)
    with open(os.path.join(config, "practice.json"), "w", encoding="utf-8") as f:
        json.dump({"types": [""], "roots": "C-dur", "ask": ask}, f)
    data = os.path.join(session.dir, "data")
    prog = session.start(env={"XDG_DATA_HOME": data})
    return prog, os.path.join(data, "sorvena", "progress.db")


class PracticeAskTest(unittest.TestCase):
    def test_a_chord_read_from_the_staff_answered_on_the_computer_keyboard(self):
        with harness.Session() as session:
            prog, db_path = start_with(session, ["nuty"])
            prog.leave_start_menu()
            drill = Drill(self, prog)
            prog.key("F2")
            prog.wait_shot(practice_open, what="the drill after F2")
            # The console still names the target; the screen writes it on the staff.
            first = drill.wait_target(1)
            prog.wait_shot(heads_at(head_rows(first)),
                           what="the heads of %s on the staff" % first)
            chord = voicing(first)
            prog.keydown(*computer_keys(chord))
            drill.wait_right(1, first)
            prog.keyup(*computer_keys(chord))
            second = drill.wait_target(2)
            prog.wait_shot(heads_at(head_rows(second)),
                           what="the heads of %s on the staff" % second)
            rows = wait_attempts(db_path, 1)
            # Stored as the chord asked in notes, scheduled apart from the chord by its name.
            self.assertEqual(rows[0]["item"], item_id(first) + ":nuty", rows)
            self.assertEqual(rows[0]["target"], first)
            self.assertEqual(drill.misses(), [])
            prog.close_window()
            self.assertEqual(prog.wait_exit(), 0, prog.console())

    def test_a_chord_by_ear_sounds_when_shown_with_no_key_pressed(self):
        with harness.Session() as session:
            prog, db_path = start_with(session, ["sluch"])
            prog.leave_start_menu()
            drill = Drill(self, prog)
            # Silence before the drill opens.
            start = prog.audio_frames()
            left, right = prog.wait_audio(start, WINDOW)
            self.assertLess(harness.peak_level(left + right), 1e-5, prog.console())
            opened = prog.audio_frames()
            prog.key("F2")
            first = drill.wait_target(1)
            left, right = prog.wait_audio(opened, 6 * WINDOW)
            onset = next((i for i, s in enumerate(left) if abs(s) > 1e-3), None)
            self.assertIsNotNone(onset, "no sound as the target was shown\n" + prog.console())
            # Heard, not seen: the piano stays dark while the target sounds.
            shot = prog.screenshot()
            self.assertEqual(piano_mismatches(shot), [], prog.console())
            sound, _ = prog.wait_audio(opened + onset + 2048, WINDOW)
            self.assertGreater(harness.peak_level(sound), 0.02)
            # The chord's notes, not their neighbours a semitone up.
            notes = voicing(first)
            chord_level = sum(harness.tone_level(sound, frequency(n)) for n in notes)
            other_level = sum(harness.tone_level(sound, frequency(n + 1)) for n in notes)
            self.assertGreater(chord_level, 4 * other_level, (first, chord_level, other_level))
            # It stops after about a second and a half.
            later, _ = prog.wait_audio(opened + onset + 3 * harness.AUDIO_RATE, WINDOW)
            self.assertLess(harness.peak_level(later), harness.peak_level(sound) / 10)
            self.assertEqual(drill.rights() + drill.misses(), [], prog.console())
            # Space plays it again.
            again = prog.audio_frames()
            prog.key("space")
            left, _ = prog.wait_audio(again, 6 * WINDOW)
            self.assertGreater(harness.peak_level(left), 0.02, prog.console())
            # Answered: stored as the chord asked by ear.
            chord = voicing(first)
            prog.keydown(*computer_keys(chord))
            drill.wait_right(1, first)
            prog.keyup(*computer_keys(chord))
            drill.wait_target(2)
            rows = wait_attempts(db_path, 1)
            self.assertEqual(rows[0]["item"], item_id(first) + ":sluch", attempts(db_path))
            prog.close_window()
            self.assertEqual(prog.wait_exit(), 0, prog.console())

    def test_a_chord_by_ear_with_its_root_given_and_a_miss_heard_beside_the_target(self):
        with harness.Session() as session:
            prog, db_path = start_with(session, ["sluch_pryma"])
            prog.leave_start_menu()
            drill = Drill(self, prog)
            opened = prog.audio_frames()
            prog.key("F2")
            first = drill.wait_target(1)
            root, third, fifth = voicing(first)
            # The root alone first, its key lit in the hint's colour, then the chord.
            left, _ = prog.wait_audio(opened, 6 * WINDOW)
            onset = next((i for i, s in enumerate(left) if abs(s) > 1e-3), None)
            self.assertIsNotNone(onset, "no sound as the target was shown\n" + prog.console())
            drill.wait_piano(hint=(root,), what="the root's key lit")
            alone, _ = prog.wait_audio(opened + onset + 2048, WINDOW)
            chord, _ = prog.wait_audio(opened + onset + int(1.3 * harness.AUDIO_RATE), WINDOW)
            for sound, what in ((alone, "the root"), (chord, "the chord")):
                self.assertGreater(harness.peak_level(sound), 0.02, what)
            self.assertGreater(harness.tone_level(alone, frequency(root)),
                               4 * harness.tone_level(alone, frequency(third)), first)
            self.assertGreater(harness.tone_level(chord, frequency(third)),
                               4 * harness.tone_level(alone, frequency(third)), first)
            # A wrong third: the miss, then the answer given and the target, one after the other.
            wrong, _missing, _extra = wrong_third(first)
            prog.keydown(*computer_keys(wrong))
            prog.keyup(*computer_keys(wrong))
            released = prog.audio_frames()
            drill.wait_miss()
            answer, _ = prog.wait_audio(released + int(0.5 * harness.AUDIO_RATE), WINDOW)
            target, _ = prog.wait_audio(released + int(2.0 * harness.AUDIO_RATE), WINDOW)
            wrong_hz, right_hz = frequency(wrong[1]), frequency(third)
            self.assertGreater(harness.tone_level(answer, wrong_hz),
                               4 * harness.tone_level(answer, right_hz), "the answer first")
            self.assertGreater(harness.tone_level(target, right_hz),
                               4 * harness.tone_level(target, wrong_hz), "then the target")
            # Answered: stored as the chord asked with its root given.
            drill.wait_piano(hint=voicing(first), what="the chord lit after the miss")
            prog.keydown(*computer_keys(voicing(first)))
            drill.wait_right(1, first)
            prog.keyup(*computer_keys(voicing(first)))
            rows = wait_attempts(db_path, 1)
            self.assertEqual(rows[0]["item"], item_id(first) + ":sluch_pryma", attempts(db_path))
            self.assertEqual(rows[0]["misses"], 1)
            prog.close_window()
            self.assertEqual(prog.wait_exit(), 0, prog.console())


if __name__ == "__main__":
    harness.run_tests()
