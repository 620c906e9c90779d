"""MIDI input of the real program: notes from a keyboard on a JACK port light the piano, and
without any MIDI system the program starts in its demonstration mode.

Usage: midi_input_test.py PATH_TO_SORVENA, with SORVENA_JACK_MIDI_SENDER naming the keyboard
program of the tests (CTest sets it).
"""

import contextlib
import os
import select
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from main_screen_test import first_frame, piano_mismatches  # noqa: E402

SENDER = os.environ.get("SORVENA_JACK_MIDI_SENDER", "")
KEYBOARD_CLIENT = "SorvenaTestKeyboard"
NO_MIDI_LINE = "Brak aktywnych klawiatur MIDI. Uruchomiono tryb demonstracyjny okna.\n"


class Keyboard:
    """The sender program: a virtual JACK MIDI output port fed one message per line."""

    def __init__(self, env):
        self.proc = subprocess.Popen([SENDER, KEYBOARD_CLIENT], env=env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     start_new_session=True)
        self._buffer = b""

    def _read_line(self, deadline=harness.DEFAULT_DEADLINE):
        end = time.monotonic() + deadline
        while b"\n" not in self._buffer:
            left = end - time.monotonic()
            ready, _, _ = select.select([self.proc.stdout], [], [], max(left, 0))
            if not ready:
                raise AssertionError("the MIDI keyboard did not answer within %.0f s" % deadline)
            chunk = os.read(self.proc.stdout.fileno(), 256)
            if not chunk:
                raise AssertionError("the MIDI keyboard exited: %s"
                                     % self.proc.stderr.read().decode(errors="replace"))
            self._buffer += chunk
        line, self._buffer = self._buffer.split(b"\n", 1)
        return line.decode()

    def wait_ready(self):
        line = self._read_line()
        if line != "ready":
            raise AssertionError("the MIDI keyboard said %r instead of ready" % line)

    def send(self, line):
        self.proc.stdin.write((line + "\n").encode())
        self.proc.stdin.flush()
        answer = self._read_line()
        if answer != "sent":
            raise AssertionError("the MIDI keyboard said %r to %r" % (answer, line))

    def close(self):
        with contextlib.suppress(BrokenPipeError):
            self.proc.stdin.close()
        try:
            self.proc.wait(timeout=harness.DEFAULT_DEADLINE)
        except subprocess.TimeoutExpired:
            harness._stop_process(self.proc)
        self.proc.stdout.close()
        self.proc.stderr.close()


@contextlib.contextmanager
def keyboard(env):
    keys = Keyboard(env)
    try:
        keys.wait_ready()
        yield keys
    finally:
        keys.close()


class MidiInputTest(unittest.TestCase):
    def wait_piano(self, prog, lit, what):
        try:
            return prog.wait_shot(lambda shot: not piano_mismatches(shot, lit), what=what)
        except AssertionError as failure:
            wrong = piano_mismatches(prog.screenshot(), lit)
            self.fail("%s\n%s\n%s" % (failure, "\n".join(wrong), prog.console()))

    def test_a_chord_from_a_jack_keyboard_lights_and_darkens_its_keys(self):
        if not SENDER or not shutil.which("jackd"):
            self.skipTest("no MIDI keyboard program or no jackd")
        with harness.Session(jack=True) as session, keyboard(session.env()) as keys:
            prog = session.start()
            prog.wait_stdout("Polaczono z urzadzeniem: ")
            self.assertIn("Polaczono z urzadzeniem: %s:keys\n" % KEYBOARD_CLIENT, prog.stdout())
            self.assertNotIn("Brak aktywnych klawiatur MIDI", prog.stdout())
            first_frame(prog)
            self.assertEqual(piano_mismatches(prog.screenshot(), set()), [])

            # A diminished seventh on A3: two white keys (57, 60) and two black ones (63, 66).
            for note in (57, 60, 63, 66):
                keys.send("on %d 100" % note)
            self.wait_piano(prog, {57, 60, 63, 66}, "the chord to light 57 60 63 66")

            # Each kind of release: note-off, note-off with a release velocity, note-on with
            # velocity 0, and the same on channel 10.
            keys.send("off 57")
            keys.send("off 60 64")
            self.wait_piano(prog, {63, 66}, "note-offs to darken 57 and 60")
            keys.send("on 63 0")
            keys.send("on 66 0 10")
            self.wait_piano(prog, set(), "velocity-0 note-ons to darken 63 and 66")

            prog.close_window()
            self.assertEqual(prog.wait_exit(), 0, prog.console())

    def test_without_any_midi_system_the_program_runs_in_demonstration_mode(self):
        # No JACK server under the session's server name, and no ALSA sequencer in the sandbox.
        if os.path.exists("/dev/snd/seq"):
            self.skipTest("an ALSA sequencer exists here; it may offer ports")
        with harness.Session() as session:
            prog = session.start()
            first_frame(prog)
            prog.close_window()
            self.assertEqual(prog.wait_exit(), 0, prog.console())
            # The line is not flushed by the program, so it is read after the exit.
            self.assertIn(NO_MIDI_LINE, prog.stdout())
            self.assertNotIn("Polaczono z urzadzeniem", prog.stdout())


if __name__ == "__main__":
    harness.run_tests()
