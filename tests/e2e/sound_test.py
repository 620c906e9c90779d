"""What the real program plays, captured by SDL's disk audio driver: silence with no key held, the
A of a held key through the fallback SoundFont at a sensible level, and its decay on release.

Usage: sound_test.py PATH_TO_SORVENA
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

WHITE_UNLIT = (245, 245, 245)
WHITE_LIT = (46, 204, 113)
# The lower part of the white key of note 69 (A4): white key 12 of the piano, which starts at C3.
A4_KEY = (26 + 40 * 12 + 19, 340)
FALLBACK_LINE = "[Main] Fallback: zaladowano domyslny SF2: /usr/share/sounds/sf2/FluidR3_GM.sf2\n"

# 0.2 s of sound: enough for a frequency estimate to a fraction of a hertz.
WINDOW = 8192


class SoundTest(unittest.TestCase):
    def test_held_key_sounds_a440_through_the_soundfont_and_decays(self):
        with harness.Session() as session:
            prog = session.start()
            prog.wait_stdout(FALLBACK_LINE)
            prog.leave_start_menu(lambda s: s.pixel(*A4_KEY) == WHITE_UNLIT)

            # Nothing held: silence (an idle synthesizer leaves only rounding noise).
            start = prog.audio_frames()
            left, right = prog.wait_audio(start, WINDOW)
            self.assertLess(harness.peak_level(left + right), 1e-5, prog.console())

            # n at base C4 is note 69.
            prog.keydown("n")
            prog.wait_shot(lambda s: s.pixel(*A4_KEY) == WHITE_LIT, what="n to light A4")
            pressed = prog.audio_frames()
            # Sound reaches the capture within a few device buffers of the key; find its onset.
            left, right = prog.wait_audio(pressed, 4 * WINDOW)
            onset = next((i for i, s in enumerate(left) if abs(s) > 1e-3), None)
            self.assertIsNotNone(onset, "no sound while n is held\n" + prog.console())
            held_left, held_right = prog.wait_audio(pressed + onset + 2048, WINDOW)
            self.assertAlmostEqual(harness.dominant_frequency(held_left), 440.0, delta=2.0)
            level = harness.peak_level(held_left + held_right)
            # A single piano note: clearly audible, far from clipping.
            self.assertGreater(level, 0.02)
            self.assertLess(level, 0.9)

            prog.keyup("n")
            prog.wait_shot(lambda s: s.pixel(*A4_KEY) == WHITE_UNLIT, what="n's key-up")
            released = prog.audio_frames()
            # Two seconds after the release, the note has died away.
            tail_left, tail_right = prog.wait_audio(released + 2 * harness.AUDIO_RATE, WINDOW)
            self.assertLess(harness.peak_level(tail_left + tail_right), level / 20)

            prog.close_window()
            self.assertEqual(prog.wait_exit(), 0, prog.console())

    def test_a_sound_driver_that_is_not_there_leaves_the_program_running_silent(self):
        from first_hour_test import notice_colours
        with harness.Session() as session:
            prog = session.start(env={"SDL_AUDIODRIVER": "bogus"})
            prog.wait_stdout("Dzwiek: brak (SDL: ")
            prog.leave_start_menu(lambda s: s.pixel(*A4_KEY) == WHITE_UNLIT)
            self.assertIn("), program dziala bez dzwieku\n", prog.stdout())
            self.assertIn("bogus", prog.stdout())
            prog.wait_shot(lambda s: notice_colours(s)[0] > 0, what="the no-sound notice")
            # The keys still light with no sound.
            prog.keydown("n")
            prog.wait_shot(lambda s: s.pixel(*A4_KEY) == WHITE_LIT, what="n to light A4")
            prog.keyup("n")
            prog.close_window()
            self.assertEqual(prog.wait_exit(), 0, prog.console())
            self.assertNotIn("Blad SDL", prog.stderr())


if __name__ == "__main__":
    harness.run_tests()
