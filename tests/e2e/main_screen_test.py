"""The main screen of the real program: the piano lit by computer keys, the octave shift, the chord
line, Escape back to the start-up menu, and leaving from the menu or by closing the window.

Usage: main_screen_test.py PATH_TO_SORVENA
"""

import os
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

BACKGROUND = harness.MAIN_BACKGROUND
MENU_BACKGROUND = harness.MENU_BACKGROUND
WHITE_UNLIT = (245, 245, 245)
WHITE_LIT = (46, 204, 113)
BLACK_UNLIT = (15, 15, 15)
BLACK_LIT = (39, 174, 96)
CHORD_COLOUR = (255, 215, 0)
CHORD_ROW = (65, 96)  # y range of the chord line

WHITE_PITCH_CLASSES = {0, 2, 4, 5, 7, 9, 11}


def key_centres():
    """Note -> (x, y, is_white) at the centre of its key, for the 48 keys of notes 48..95."""
    centres = {}
    white_x = {}
    for note in range(48, 96):
        if note % 12 in WHITE_PITCH_CLASSES:
            white_x[note] = 26 + 40 * len(white_x)
            # The lower part of a white key is never covered by a black key.
            centres[note] = (white_x[note] + 19, 340, True)
    for note in range(48, 96):
        if note % 12 not in WHITE_PITCH_CLASSES:
            centres[note] = (white_x[note - 1] + 27 + 12, 230 + 65, False)
    return centres


KEYS = key_centres()


def piano_mismatches(shot, lit):
    """Keys whose colour differs from what `lit` (a set of notes) implies, as readable lines."""
    wrong = []
    for note, (x, y, white) in sorted(KEYS.items()):
        if white:
            want = WHITE_LIT if note in lit else WHITE_UNLIT
        else:
            want = BLACK_LIT if note in lit else BLACK_UNLIT
        got = shot.pixel(x, y)
        if got != want:
            wrong.append("note %d at %d,%d is %s, expected %s" % (note, x, y, got, want))
    return wrong


def piano_shows(lit):
    return lambda shot: not piano_mismatches(shot, lit)


def chord_pixels(shot):
    return {(x, y) for x, y, c in shot.region(0, CHORD_ROW[0], shot.width, CHORD_ROW[1])
            if c == CHORD_COLOUR}


def first_frame(prog):
    """Waits for the start-up menu, leaves it with Escape, and waits until the main screen has
    drawn a frame: background in a corner, a white key painted."""
    x, y, _ = KEYS[48]
    return prog.leave_start_menu(
        lambda s: s.pixel(2, 2) == BACKGROUND and s.pixel(x, y) != BACKGROUND,
        what="the first main-screen frame")


class MainScreenTest(unittest.TestCase):
    def wait_piano(self, prog, lit, what):
        try:
            return prog.wait_shot(piano_shows(lit), what=what)
        except AssertionError as error:
            failure = str(error)
        prog.assert_running()
        wrong = piano_mismatches(prog.screenshot(), lit)
        self.fail("%s\n%s\n%s" % (failure, "\n".join(wrong), prog.console()))

    def test_keys_light_the_piano_and_escape_shows_the_menu(self):
        with harness.Session() as session:
            prog = session.start()
            shot = first_frame(prog)
            self.assertEqual((shot.width, shot.height), (1170, 480))

            # Nothing held: every key at rest, and background around and between them.
            self.assertEqual(piano_mismatches(shot, set()), [])
            for x, y in [(2, 2), (1167, 477), (1160, 300), (10, 300), (26 + 38, 420), (600, 215),
                         (600, 465)]:
                self.assertEqual(shot.pixel(x, y), BACKGROUND, "background at %d,%d" % (x, y))
            idle_chord = chord_pixels(shot)

            # z c b: C major at base C4 lights 60, 64, 67 and renames the chord line.
            prog.keydown("z", "c", "b")
            shot = self.wait_piano(prog, {60, 64, 67}, "z c b to light 60 64 67")
            held_chord = chord_pixels(shot)
            self.assertTrue(held_chord, "no chord text drawn in %s" % (CHORD_COLOUR,))
            self.assertNotEqual(held_chord, idle_chord, "the chord line did not change")

            # s: the black key of 61 lights, in its own colour.
            prog.keydown("s")
            self.wait_piano(prog, {60, 61, 64, 67}, "s to light 61")

            prog.keyup("z", "c", "b", "s")
            shot = self.wait_piano(prog, set(), "key-ups to darken every key")
            self.assertEqual(chord_pixels(shot), idle_chord, "chord line after release")

            # Right arrow: one octave up, z now plays 72.
            prog.key("Right")
            prog.wait_stdout("Transpozycja: C5\n")
            prog.keydown("z")
            self.wait_piano(prog, {72}, "z to light 72 after the octave shift")
            prog.keyup("z")
            self.wait_piano(prog, set(), "the key-up of z to darken 72")

            # Escape brings the menu back on its first line; Up wraps to its last ("7. Język /
            # Language"), and once more reaches the exit item, which quits.
            prog.key("Escape")
            prog.wait_shot(lambda s: s.pixel(2, 2) == MENU_BACKGROUND, what="the menu again")
            prog.key("Up", "Up", "Return")
            self.assertEqual(prog.wait_exit(), 0, prog.console())

    def test_closing_the_window_exits_with_zero(self):
        with harness.Session() as session:
            prog = session.start()
            first_frame(prog)
            prog.close_window()
            self.assertEqual(prog.wait_exit(), 0, prog.console())

    def test_quit_waits_for_the_events_queued_after_it(self):
        # Stopped, the program finds all three queued at once when it continues: the key after
        # the close request must still move the octave before the program leaves.
        with harness.Session() as session:
            prog = session.start()
            first_frame(prog)
            os.kill(prog.proc.pid, signal.SIGSTOP)
            try:
                prog.key("Right")
                prog.close_window()
                prog.key("Right")
            finally:
                os.kill(prog.proc.pid, signal.SIGCONT)
            self.assertEqual(prog.wait_exit(), 0, prog.console())
            self.assertIn("Transpozycja: C5\nTranspozycja: C6\n", prog.stdout(), prog.console())


if __name__ == "__main__":
    harness.run_tests()
