"""The button bar of the real program driving the recorder and the player: frames on the active
buttons, the status line, and a recorded note played back on the piano.

Usage: recorder_test.py PATH_TO_SORVENA
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

BACKGROUND = harness.MAIN_BACKGROUND
WHITE = (255, 255, 255)
STATUS_COLOUR = (255, 180, 100)
STATUS_ROW = (175, 206)  # y range of the status line
KEY_60 = (26 + 40 * 7 + 19, 340)  # centre of the lower part of middle C's white key
KEY_60_LIT = (46, 204, 113)
KEY_60_UNLIT = (245, 245, 245)

# Centres of the buttons, and the top-left pixel of the frame each wears while its mode is on.
BUTTONS = {
    "Odtworz": ((55, 27), (8, 8)),
    "W petli": ((155, 27), (108, 8)),
    "Nagraj": ((255, 27), (208, 8)),
    "Pauza": ((490, 27), (448, 8)),
    "Stop": ((580, 27), None),
}


def status_pixels(shot):
    return {(x, y) for x, y, c in shot.region(0, STATUS_ROW[0], 700, STATUS_ROW[1])
            if c == STATUS_COLOUR}


def frames(shot):
    """Names of the buttons that wear their white frame in the shot."""
    return {name for name, (_, corner) in BUTTONS.items()
            if corner and shot.pixel(*corner) == WHITE}


class RecorderTest(unittest.TestCase):
    def wait_screen(self, prog, framed, key_60, what):
        """Waits for exactly these frames and middle C in the given colour."""
        def shows(shot):
            return frames(shot) == framed and shot.pixel(*KEY_60) == key_60
        try:
            return prog.wait_shot(shows, what=what)
        except AssertionError as error:
            shot = prog.screenshot()
            self.fail("%s\nframes %s, key 60 %s\n%s"
                      % (error, sorted(frames(shot)), shot.pixel(*KEY_60), prog.console()))

    def click(self, prog, name):
        prog.click(*BUTTONS[name][0])

    def test_record_a_note_and_play_it_back(self):
        with harness.Session() as session:
            prog = session.start()
            prog.leave_start_menu()
            idle = self.wait_screen(prog, set(), KEY_60_UNLIT, "the first main-screen frame")
            self.assertEqual(idle.pixel(208, 8), BACKGROUND)
            idle_status = status_pixels(idle)
            self.assertTrue(idle_status, "no status line drawn")

            self.click(prog, "Nagraj")
            prog.keydown("z")
            shot = self.wait_screen(prog, {"Nagraj"}, KEY_60_LIT, "recording with z held")
            self.assertEqual(shot.pixel(208, 8), WHITE)
            self.assertNotEqual(status_pixels(shot), idle_status, "status line while recording")

            # z is released during a pause, so the recording keeps its note-on without a note-off
            # and playback leaves middle C lit until Stop: no screenshot has to catch a short note.
            self.click(prog, "Pauza")
            self.wait_screen(prog, {"Nagraj", "Pauza"}, KEY_60_LIT, "the recording paused")
            prog.keyup("z")
            self.wait_screen(prog, {"Nagraj", "Pauza"}, KEY_60_UNLIT, "z released")
            self.click(prog, "Stop")
            self.wait_screen(prog, set(), KEY_60_UNLIT, "the recording stopped")

            # Looping, the note-on comes back at every turn and middle C stays lit until Stop.
            self.click(prog, "W petli")
            self.wait_screen(prog, {"W petli"}, KEY_60_LIT, "middle C played back")
            self.click(prog, "Stop")
            self.wait_screen(prog, set(), KEY_60_UNLIT, "playback stopped")

            # Played once, the recording ends in the tick that plays its note-on, and the
            # player's end releases the note it started: nothing is left lit.
            self.click(prog, "Odtworz")
            self.wait_screen(prog, set(), KEY_60_UNLIT, "the player's end released middle C")

            prog.close_window()
            self.assertEqual(prog.wait_exit(), 0, prog.console())


if __name__ == "__main__":
    harness.run_tests()
