"""The start-up menu of the real program: it opens first, the keys move its green line, the sine
generator chosen in it is heard as a pure 440 Hz tone, its exit item ends the program and leaves
the configuration file, and a second start restores the generator.

Usage: menu_test.py PATH_TO_SORVENA
"""

import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

MENU_BACKGROUND = harness.MENU_BACKGROUND
MAIN_BACKGROUND = harness.MAIN_BACKGROUND
GREEN = (46, 204, 113)
RULE = (100, 100, 100)
A4_KEY = (26 + 40 * 12 + 19, 340)  # lower part of the white key of note 69
WHITE_UNLIT = (245, 245, 245)
WHITE_LIT = (46, 204, 113)

# 0.2 s of sound: enough for a frequency estimate to a fraction of a hertz.
WINDOW = 8192
CONFIG_KEYS = {"config_version", "last_menu_selection", "loaded_instrument_index",
               "loaded_midi_port", "loaded_sf2_file", "selected_instrument_index", "use_sinusoid"}


def green_in(shot, x0, y0, x1, y1):
    return [(x, y) for x, y, c in shot.region(x0, y0, x1, y1) if c == GREEN]


def main_list_line(line):
    """Predicate: the menu's main list with `line` green (its lines start at x 60, y 130 + 35 i)."""
    def shows(shot):
        if shot.pixel(2, 2) != MENU_BACKGROUND or shot.pixel(600, 100) != RULE:
            return False
        green_lines = {i for i in range(6) if green_in(shot, 60, 130 + 35 * i + 4, 500,
                                                       130 + 35 * i + 28)}
        # Main-list text starts at x 60; the sub-screens' lines start at x 80.
        return green_lines == {line} and green_in(shot, 55, 130, 78, 340)
    return shows


def generator_screen(shot):
    """The generator screen with its first line green: lines at x 80 from y 170, nothing at x 60."""
    return (shot.pixel(2, 2) == MENU_BACKGROUND and green_in(shot, 80, 174, 500, 198)
            and not green_in(shot, 40, 100, 79, 400))


class MenuTest(unittest.TestCase):
    def hear_sine(self, prog):
        """Holds n (note 69) on the main screen and checks a pure 440 Hz sine of peak 0.15."""
        prog.wait_shot(lambda s: s.pixel(2, 2) == MAIN_BACKGROUND
                       and s.pixel(*A4_KEY) == WHITE_UNLIT, what="the main screen")
        prog.keydown("n")
        prog.wait_shot(lambda s: s.pixel(*A4_KEY) == WHITE_LIT, what="n to light A4")
        pressed = prog.audio_frames()
        left, _ = prog.wait_audio(pressed, 4 * WINDOW)
        onset = next((i for i, s in enumerate(left) if abs(s) > 1e-3), None)
        self.assertIsNotNone(onset, "no sound while n is held\n" + prog.console())
        left, right = prog.wait_audio(pressed + onset + 2048, WINDOW)
        prog.keyup("n")
        prog.wait_shot(lambda s: s.pixel(*A4_KEY) == WHITE_UNLIT, what="n's key-up")

        self.assertEqual(list(left), list(right), "left and right differ")
        self.assertAlmostEqual(harness.dominant_frequency(left), 440.0, delta=1.0)
        self.assertAlmostEqual(harness.peak_level(left), 0.15, delta=0.002)
        self.assertAlmostEqual(harness.tone_level(left, 440.0), 0.15, delta=0.005)
        # Pure: no overtones, as a SoundFont piano would have.
        for overtone in (880.0, 1320.0, 1760.0):
            self.assertLess(harness.tone_level(left, overtone), 0.001, "overtone %g" % overtone)

    def test_sine_generator_chosen_in_the_menu_is_heard_saved_and_restored(self):
        with harness.Session() as session:
            prog = session.start()
            shot = prog.wait_shot(main_list_line(0), what="the menu with its first line green")
            self.assertEqual(shot.pixel(40, 100), RULE)
            self.assertEqual(shot.pixel(1110, 100), RULE)
            self.assertEqual(shot.pixel(600, 101), MENU_BACKGROUND)

            prog.key("Down")
            prog.wait_shot(main_list_line(1), what='"2. Tryb" green')
            prog.key("Return")
            prog.wait_shot(generator_screen, what="the generator screen")
            prog.key("Return")
            prog.wait_shot(main_list_line(1), what="back on the main list at line 1")
            prog.key("Escape")
            self.hear_sine(prog)

            # Escape shows the menu on the line it was left on; Up twice wraps to the last line
            # ("7. Język / Language") and once more reaches the exit item.
            prog.key("Escape")
            prog.wait_shot(main_list_line(1), what="the menu again at line 1")
            prog.key("Up", "Up", "Up")
            prog.wait_shot(main_list_line(5), what='"6. Wyjście z programu" green')
            prog.key("Return")
            self.assertEqual(prog.wait_exit(), 0, prog.console())

            path = os.path.join(session.home, ".config", "sorvena", "config.json")
            self.assertIn("[Config] Zapisano konfiguracje do: " + path + "\n", prog.stdout())
            with open(path, encoding="utf-8") as f:
                config = json.load(f)
            self.assertEqual(set(config), CONFIG_KEYS)
            self.assertEqual(config["last_menu_selection"], 5)
            self.assertIs(config["use_sinusoid"], True)
            self.assertEqual(config["config_version"], 1)

            # A second start restores the generator; the line stored is the exit item, so the
            # menu opens on the first line instead (a first Enter must not quit). The sine plays
            # at once.
            again = session.start()
            again.wait_shot(main_list_line(0), what="the first line green, not the exit item")
            self.assertIn(" use_sinusoid=1 ", again.stdout())
            self.assertIn(" last_menu_selection=5\n", again.stdout())
            again.key("Escape")
            self.hear_sine(again)
            again.close_window()
            self.assertEqual(again.wait_exit(), 0, again.console())


if __name__ == "__main__":
    harness.run_tests()
