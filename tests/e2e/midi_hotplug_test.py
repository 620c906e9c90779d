"""A MIDI keyboard plugged in and pulled while the real program runs, and its sustain pedal: a
keyboard that appears after the start is connected and plays; killed while a chord is held, its
keys go dark and its sound stops; started again, it is connected again. The pedal is heard in the
captured sound: a note released under it still sounds a second later, and dies away once it is
lifted.

Usage: midi_hotplug_test.py PATH_TO_SORVENA, with SORVENA_JACK_MIDI_SENDER naming the keyboard
program of the tests (CTest sets it).
"""

import contextlib
import os
import shutil
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from main_screen_test import first_frame, piano_mismatches  # noqa: E402
from midi_input_test import KEYBOARD_CLIENT, SENDER, keyboard  # noqa: E402

CONNECTED = "Polaczono z urzadzeniem: %s:keys\n" % KEYBOARD_CLIENT
DISCONNECTED = "Odlaczono urzadzenie MIDI: %s:keys\n" % KEYBOARD_CLIENT
# 0.1 s of sound.
WINDOW = 4410
SILENT = 1e-3


def pull_out(keys):
    """As a cable pulled out: the keyboard ends at once, its notes still held."""
    with contextlib.suppress(ProcessLookupError):
        os.killpg(keys.proc.pid, signal.SIGKILL)
    keys.proc.wait()


class MidiHotplugTest(unittest.TestCase):
    def setUp(self):
        if not SENDER or not shutil.which("jackd"):
            self.skipTest("no MIDI keyboard program or no jackd")

    def wait_piano(self, prog, lit, what):
        try:
            return prog.wait_shot(lambda shot: not piano_mismatches(shot, lit), what=what)
        except AssertionError as failure:
            wrong = piano_mismatches(prog.screenshot(), lit)
            self.fail("%s\n%s\n%s" % (failure, "\n".join(wrong), prog.console()))

    def wait_silence(self, prog, what):
        """Waits until the last captured tenth of a second is silent."""
        def silent():
            end = prog.audio_frames()
            left, right = prog.read_audio(max(0, end - WINDOW), WINDOW)
            return len(left) == WINDOW and harness.peak_level(left + right) < SILENT
        harness.wait_for(silent, what=what)

    def test_a_keyboard_plugged_in_late_plays_and_leaves_nothing_held_when_pulled(self):
        with harness.Session(jack=True) as session:
            prog = session.start()
            first_frame(prog)
            with keyboard(session.env()) as keys:
                prog.wait_stdout(CONNECTED)
                for note in (60, 64, 67):
                    keys.send("on %d 100" % note)
                self.wait_piano(prog, {60, 64, 67}, "the chord of the late keyboard to light")
                start = prog.audio_frames()
                left, right = prog.wait_audio(start, WINDOW)
                self.assertGreater(harness.peak_level(left + right), 0.01, prog.console())

                pull_out(keys)
                prog.wait_stdout(DISCONNECTED)
                self.wait_piano(prog, set(), "the pulled keyboard's keys to go dark")
                self.wait_silence(prog, "the pulled keyboard's chord to fall silent")

            with keyboard(session.env()) as keys:
                harness.wait_for(lambda: prog.stdout().count(CONNECTED) == 2,
                                 what="the keyboard to be connected again")
                keys.send("on 62 100")
                self.wait_piano(prog, {62}, "the reconnected keyboard's note to light")
                keys.send("off 62")
                self.wait_piano(prog, set(), "its note-off to darken it")

                keys.proc.stdin.close()  # a keyboard that quits is gone as well
                harness.wait_for(lambda: prog.stdout().count(DISCONNECTED) == 2,
                                 what="the keyboard that quit to be let go")
            prog.close_window()
            self.assertEqual(prog.wait_exit(), 0, prog.console())

    def test_a_keyboard_plugged_in_again_at_once_lets_its_notes_go_and_plays_again(self):
        with harness.Session(jack=True) as session:
            prog = session.start()
            first_frame(prog)
            with keyboard(session.env()) as keys:
                prog.wait_stdout(CONNECTED)
                keys.send("on 60 100")
                self.wait_piano(prog, {60}, "the held note to light")
                # Pulled and back well within the watcher's second: the name never leaves the
                # list, only the connection is gone.
                pull_out(keys)
            with keyboard(session.env()) as keys:
                harness.wait_for(lambda: prog.stdout().count(CONNECTED) == 2,
                                 what="the keyboard to be connected again")
                self.assertIn(DISCONNECTED, prog.stdout())
                self.wait_piano(prog, set(), "the note of the pulled keyboard to go dark")
                self.wait_silence(prog, "the note of the pulled keyboard to fall silent")
                keys.send("on 62 100")
                self.wait_piano(prog, {62}, "the keyboard plugged in again to play")
                keys.send("off 62")
                self.wait_piano(prog, set(), "its note-off to darken it")
            prog.close_window()
            self.assertEqual(prog.wait_exit(), 0, prog.console())

    def test_a_system_exclusive_message_without_its_end_leaves_the_input_listening(self):
        with harness.Session(jack=True) as session, keyboard(session.env()) as keys:
            prog = session.start()
            prog.wait_stdout(CONNECTED)
            first_frame(prog)
            keys.send("raw F0 7E 7F 06")  # an identity request cut before its F7
            keys.send("on 60 100")
            self.wait_piano(prog, {60}, "the note after the cut sysex to light")
            keys.send("raw F0 43 10")
            keys.send("raw F8")  # a clock inside it neither ends it nor is lost
            keys.send("off 60")
            self.wait_piano(prog, set(), "the note-off after the second cut sysex to darken it")
            prog.close_window()
            self.assertEqual(prog.wait_exit(), 0, prog.console())

    def level_after_release(self, prog, keys, pedal):
        """Plays C4, releases it (under the pedal when asked) and returns the loudness of the
        sound as it was held and one second after the release."""
        if pedal:
            keys.send("cc 64 127")
        pressed = prog.audio_frames()
        keys.send("on 60 100")
        left, right = prog.wait_audio(pressed, 8 * WINDOW)
        onset = next((i for i, s in enumerate(left) if abs(s) > SILENT), None)
        self.assertIsNotNone(onset, "no sound of the note\n" + prog.console())
        held_left, held_right = prog.wait_audio(pressed + onset + 2048, WINDOW)
        held = harness.peak_level(held_left + held_right)
        keys.send("off 60")
        self.wait_piano(prog, set(), "the released key to go dark, pedal or not")
        released = prog.audio_frames()
        left, right = prog.wait_audio(released + harness.AUDIO_RATE, WINDOW)
        return held, harness.peak_level(left + right)

    def test_a_note_released_under_the_pedal_sounds_until_the_pedal_is_lifted(self):
        with harness.Session(jack=True) as session, keyboard(session.env()) as keys:
            prog = session.start()
            prog.wait_stdout(CONNECTED)
            first_frame(prog)

            held, plain = self.level_after_release(prog, keys, pedal=False)
            self.assertGreater(held, 0.02, prog.console())
            self.assertLess(plain, held / 20, "the note should die away without the pedal")
            self.wait_silence(prog, "the first note to die away")

            held, pedalled = self.level_after_release(prog, keys, pedal=True)
            # A piano note fades as it is held, but far more slowly than once released.
            self.assertGreater(pedalled, 10 * max(plain, 1e-4), "the pedal should hold the note")

            keys.send("cc 64 0")
            lifted = prog.audio_frames()
            left, right = prog.wait_audio(lifted + harness.AUDIO_RATE, WINDOW)
            self.assertLess(harness.peak_level(left + right), pedalled / 10,
                            "the note should die away once the pedal is lifted")

            prog.close_window()
            self.assertEqual(prog.wait_exit(), 0, prog.console())


if __name__ == "__main__":
    harness.run_tests()
