"""A JACK server that stops under the running program and starts again: with a JACK keyboard
connected, a note held and a recording running, the program lives on, says so in the window and on
the console, lets the held note go (keys dark, a note-off in the recording), moves its sound off
JACK, and once the server is back connects to it again: the keyboard plays, and the sound returns
to JACK when it played there. The recording and the settings are kept at quit. Both with the sound
on SDL and on JACK; and with no keyboard when the server stops, one that comes with the next.

Usage: jack_server_test.py PATH_TO_SORVENA, with SORVENA_JACK_MIDI_SENDER naming the keyboard
program of the tests (CTest sets it).
"""

import contextlib
import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from first_hour_test import (FRAME, RECORD, RECORD_FRAME, midi_notes,  # noqa: E402
                             notice_colours)
from main_screen_test import first_frame, piano_mismatches  # noqa: E402
from midi_input_test import KEYBOARD_CLIENT, SENDER, keyboard  # noqa: E402

CONNECTED = "Polaczono z urzadzeniem: %s:keys\n" % KEYBOARD_CLIENT
DISCONNECTED = "Odlaczono urzadzenie MIDI: %s:keys\n" % KEYBOARD_CLIENT
STOPPED = "Serwer JACK zatrzymany: "
JACK_SOUND = "Dzwiek: JACK (klient sorvena, "
SDL_SOUND = "Dzwiek: SDL ("


class JackServerStopTest(unittest.TestCase):
    def setUp(self):
        if not SENDER or not shutil.which("jackd"):
            self.skipTest("no MIDI keyboard program or no jackd")

    def wait_piano(self, prog, lit, what):
        try:
            return prog.wait_shot(lambda shot: not piano_mismatches(shot, lit), what=what)
        except AssertionError as failure:
            wrong = piano_mismatches(prog.screenshot(), lit)
            self.fail("%s\n%s\n%s" % (failure, "\n".join(wrong), prog.console()))

    def test_a_server_stopped_and_started_again_keeps_the_recording_and_the_keyboard(self):
        # (sound on JACK, the environment the program starts in)
        for jack_sound, env in ((False, {}), (True, {"SDL_AUDIODRIVER": None})):
            with self.subTest(jack_sound=jack_sound):
                self.run_case(jack_sound, env)

    def test_a_server_stopped_with_no_keyboard_lets_the_next_servers_keyboard_play(self):
        # Without a keyboard the program used to run on silently and end at the keyboard of the
        # restarted server, or at quit.
        with harness.Session() as session, contextlib.ExitStack() as stack:
            session.jack = harness._unique_name("sorvena_e2e_jack")
            server = contextlib.ExitStack()
            server.enter_context(harness.jack_server(name=session.jack))
            stack.callback(server.close)
            prog = session.start(env={"SDL_AUDIODRIVER": None})
            prog.wait_stdout(JACK_SOUND)
            first_frame(prog)
            server.close()
            prog.wait_stdout(STOPPED)
            prog.wait_shot(lambda s: notice_colours(s)[0] > 0, what="the notice of the server")

            server = contextlib.ExitStack()
            server.enter_context(harness.jack_server(name=session.jack))
            harness.wait_for(lambda: prog.stdout().count(JACK_SOUND) == 2,
                             what="the sound to return to JACK")
            keys = stack.enter_context(keyboard(session.env()))
            prog.wait_stdout(CONNECTED)
            keys.send("on 62 100")
            self.wait_piano(prog, {62}, "the new server's keyboard to play")
            keys.send("off 62")
            self.wait_piano(prog, set(), "its note-off")
            prog.close_window()
            self.assertEqual(prog.wait_exit(), 0, prog.console())

    def run_case(self, jack_sound, env):
        with harness.Session() as session, contextlib.ExitStack() as stack:
            # The session's server, started and stopped here rather than by the session.
            session.jack = harness._unique_name("sorvena_e2e_jack")
            server = contextlib.ExitStack()
            server.enter_context(harness.jack_server(name=session.jack))
            stack.callback(server.close)
            data = os.path.join(session.dir, "data")
            prog = session.start(env=dict(env, XDG_DATA_HOME=data))
            prog.wait_stdout(JACK_SOUND if jack_sound else SDL_SOUND)
            first_frame(prog)

            old_keys = contextlib.ExitStack()
            stack.callback(old_keys.close)
            keys = old_keys.enter_context(keyboard(session.env()))
            prog.wait_stdout(CONNECTED)
            prog.click(*RECORD)
            prog.wait_shot(lambda s: s.pixel(*RECORD_FRAME) == FRAME, what="recording")
            keys.send("on 60 100")
            keys.send("off 60")
            keys.send("on 64 100")  # held while the server stops
            self.wait_piano(prog, {64}, "the held note to light")

            server.close()
            # The keyboard's program goes with its server (as a2jmidid or a bridge does): one
            # left running under the same client name would take the new one's wake-ups.
            old_keys.close()
            prog.wait_stdout(STOPPED)
            line = [l for l in prog.stdout().splitlines() if l.startswith(STOPPED)][0]
            self.assertGreater(len(line), len(STOPPED), "no reason given: " + line)
            self.wait_piano(prog, set(), "the held note to go dark with the server")
            prog.wait_shot(lambda s: notice_colours(s)[0] > 0, what="the notice of the server")
            if jack_sound:
                harness.wait_for(lambda: SDL_SOUND in prog.stdout(),
                                 what="the sound to move to SDL")
            # The port watcher's next look, a second later, finds the keyboard gone: the look
            # that opens a JACK client again, which used to end the process.
            prog.wait_stdout(DISCONNECTED)
            self.assertIsNone(prog.proc.poll(), prog.console())

            server = contextlib.ExitStack()
            server.enter_context(harness.jack_server(name=session.jack))
            keys = stack.enter_context(keyboard(session.env()))
            harness.wait_for(lambda: prog.stdout().count(CONNECTED) == 2,
                             what="the keyboard of the new server to be connected")
            if jack_sound:
                harness.wait_for(lambda: prog.stdout().count(JACK_SOUND) == 2,
                                 what="the sound to return to JACK")
            keys.send("on 67 100")
            self.wait_piano(prog, {67}, "the keyboard to play after the restart")
            keys.send("off 67")
            self.wait_piano(prog, set(), "its note-off")

            prog.close_window()
            self.assertEqual(prog.wait_exit(), 0, prog.console())
            self.assertEqual(prog.stdout().count(STOPPED), 1, prog.console())
            kept = os.path.join(data, "sorvena", "ostatnie_nagranie.mid")
            self.assertTrue(os.path.exists(kept), prog.console())
            self.assertEqual(midi_notes(kept), [(60, True), (60, False), (64, True),
                                                (64, False), (67, True), (67, False)])
            self.assertTrue(os.path.exists(os.path.join(session.home, ".config", "sorvena",
                                                        "config.json")), prog.console())


if __name__ == "__main__":
    harness.run_tests()
