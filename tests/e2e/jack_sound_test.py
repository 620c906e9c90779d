"""The sound through the program's own JACK client, on a private dummy JACK server: a sine note
recorded from sorvena:out_l and out_r equals the generator's formula at the server's rate, sample
for sample, from the very frame of the period its note-on came in; notes at frames 0, 1, 100 and
the last of a period start at those frames; and the SDL path is taken without a server, with
SDL_AUDIODRIVER set and with --audio=sdl.

Usage: jack_sound_test.py PATH_TO_SORVENA, with SORVENA_JACK_PROBE naming the probe program of
the tests (CTest sets it).
"""

import contextlib
import json
import math
import os
import select
import shutil
import struct
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from main_screen_test import first_frame  # noqa: E402
from wav_export_test import EXPORT_BUTTON, SONG, SUCCESS  # noqa: E402

PROBE = os.environ.get("SORVENA_JACK_PROBE", "")
RATE = 48000  # not the SDL device's 44100: the program follows the server
PERIOD = 256
JACK_LINE = "Dzwiek: JACK (klient sorvena, %d Hz, okres %d ramek)\n" % (RATE, PERIOD)
CONNECTED = "Polaczono z urzadzeniem: SorvenaProbeKeys:keys\n"
SINE_LEVEL = 0.15


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def sine_sample(frequency, phase, rate):
    """One frame of the sine generator with one note held, as the program computes it."""
    voice = math.sin(frequency * phase / rate * 2.0 * math.pi)
    return f32(f32(f32(0.0 + voice) / 1.0) * f32(SINE_LEVEL))


class Probe:
    """The probe program: a keyboard that sends at chosen frames and a recorder of the outputs."""

    def __init__(self, env, path):
        self.path = path
        self.proc = subprocess.Popen([PROBE, path, "sorvena:out_l", "sorvena:out_r"], env=env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, start_new_session=True)
        self._buffer = b""
        self._expect("ready")
        self.start = int(self._ask("start", "start"))

    def _line(self):
        end = time.monotonic() + harness.DEFAULT_DEADLINE
        while b"\n" not in self._buffer:
            ready, _, _ = select.select([self.proc.stdout], [], [], max(end - time.monotonic(), 0))
            if not ready:
                raise AssertionError("the JACK probe did not answer")
            chunk = os.read(self.proc.stdout.fileno(), 256)
            if not chunk:
                raise AssertionError("the JACK probe exited: %s"
                                     % self.proc.stderr.read().decode(errors="replace"))
            self._buffer += chunk
        line, self._buffer = self._buffer.split(b"\n", 1)
        return line.decode()

    def _expect(self, word):
        line = self._line()
        if line.split()[0] != word:
            raise AssertionError("the JACK probe said %r instead of %s" % (line, word))
        return line.split()[1:] and line.split()[1]

    def _ask(self, command, answer):
        self.proc.stdin.write((command + "\n").encode())
        self.proc.stdin.flush()
        return self._expect(answer)

    def send(self, offset, *message):
        """Sends the bytes at that frame of the next period; returns its absolute frame."""
        return int(self._ask("send %d %s" % (offset, " ".join("%02X" % b for b in message)),
                             "sent"))

    def frames(self, first, count):
        """Left and right samples of absolute frames first..first+count, waited for."""
        index = first - self.start
        assert index >= 0
        def recorded():
            return os.path.getsize(self.path) >= 8 * (index + count)
        harness.wait_for(recorded, what="the recording to reach frame %d" % (first + count))
        with open(self.path, "rb") as f:
            f.seek(8 * index)
            data = struct.unpack("%df" % (2 * count), f.read(8 * count))
        return list(data[0::2]), list(data[1::2])

    def close(self):
        with contextlib.suppress(BrokenPipeError):
            self.proc.stdin.close()
        try:
            self.proc.wait(timeout=harness.DEFAULT_DEADLINE)
        except subprocess.TimeoutExpired:
            harness._stop_process(self.proc)
        self.proc.stdout.close()
        self.proc.stderr.close()


def recorded_only(samples, expected):
    """Both lists without the frames the recorder missed (NaN); fails when it missed most."""
    kept = [(s, e) for s, e in zip(samples, expected) if not math.isnan(s)]
    assert len(kept) >= len(samples) // 2, "the recorder missed most periods"
    return [s for s, _ in kept], [e for _, e in kept]


def sine_config(session):
    folder = os.path.join(session.home, ".config", "sorvena")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "config.json"), "w") as f:
        json.dump({"use_sinusoid": True}, f)


class JackSoundTest(unittest.TestCase):
    def setUp(self):
        if not PROBE or not shutil.which("jackd"):
            self.skipTest("no JACK probe program or no jackd")

    def test_notes_sound_from_their_own_frame_exactly_as_the_formula_at_the_servers_rate(self):
        with harness.Session(jack=True, jack_rate=RATE, jack_period=PERIOD, jack_sync=True) as session:
            sine_config(session)
            prog = session.start(env={"SDL_AUDIODRIVER": None})
            prog.wait_stdout(JACK_LINE)
            first_frame(prog)
            probe = Probe(session.env(), os.path.join(session.dir, "jack.raw"))
            try:
                prog.wait_stdout(CONNECTED)
                # A4 (440 Hz exactly): the generator's time index starts at 0 with the first
                # note, at the note-on's own frame of a period (whose first sample is sin 0).
                sent = probe.send(100, 0x90, 69, 100)
                start = self.onset(probe, sent, probe.start) - 1
                count = 3 * PERIOD
                left, right = probe.frames(start - 50, 50 + count)
                self.assertEqual(*recorded_only(left[:50], [0.0] * 50), "sound before the note")
                expected = [sine_sample(440.0, j, RATE) for j in range(count)]
                self.assertEqual(*recorded_only(left[50:], expected))
                self.assertEqual(*recorded_only(right[50:], expected))
                latency = start - sent
                off = probe.send(0, 0x80, 69, 0)
                silent_from = off + latency
                self.assertNotEqual(self.sample(probe, off + latency - 1), 0.0)
                self.assertEqual(self.sample(probe, off + latency), 0.0,
                                 "the sine stops at the note-off's frame")

                for offset in (0, 1, 100, PERIOD - 1):
                    with self.subTest(offset=offset):
                        sent = probe.send(offset, 0x90, 69, 100)
                        self.assertEqual((sent - probe.start) % PERIOD, offset)
                        # The same whole number of periods after it was played, whatever frame.
                        self.assertEqual(self.onset(probe, sent, silent_from) - sent, latency)
                        self.assertEqual(self.sample(probe, sent + latency - 1), 0.0)
                        self.assertNotEqual(self.sample(probe, sent + latency), 0.0)
                        off = probe.send(offset, 0x80, 69, 0)
                        silent_from = off + latency
                        self.assertNotEqual(self.sample(probe, off + latency - 1), 0.0)
                        self.assertEqual(self.sample(probe, off + latency), 0.0)
            finally:
                probe.close()
            prog.close_window()
            self.assertEqual(prog.wait_exit(), 0, prog.console())

    def sample(self, probe, frame):
        """The left sample of that frame, equal to the right one; skips when not recorded."""
        left, right = probe.frames(frame, 1)
        if math.isnan(left[0]):
            self.skipTest("the recorder missed frame %d" % frame)
        self.assertEqual(left, right)
        return left[0]

    def onset(self, probe, sent, silent_from):
        """The first sounding frame after silent_from (the last note-off's frame) and near a
        note-on sent at that frame; it lies on the same frame of a period."""
        first = max(silent_from, sent - 2 * PERIOD)
        left, _ = probe.frames(first, 4 * PERIOD)
        onset = next((first + i for i, v in enumerate(left) if not math.isnan(v) and v != 0.0),
                     None)
        if onset is not None and onset > first and math.isnan(left[onset - first - 1]):
            self.skipTest("the recorder missed the period before the onset")
        self.assertIsNotNone(onset, "no sound around the note-on at frame %d" % sent)
        self.assertIn((onset - sent) % PERIOD, (0, 1))
        return onset

    def test_the_wav_export_is_the_same_whichever_path_plays(self):
        """At 48000 Hz on JACK the export still renders at 44100 Hz, byte for byte as on SDL."""
        exported = []
        for jack in (True, False):
            with harness.Session(jack=jack, jack_rate=RATE, jack_sync=True) as session:
                zenity = harness.StandInZenity(session.dir)
                song = os.path.join(session.dir, "a4.mid")
                with open(song, "wb") as f:
                    f.write(SONG)
                env = {"SDL_AUDIODRIVER": None} if jack else {}
                prog = session.start([song], path_prefix=zenity.folder, env=env)
                prog.wait_stdout("Dzwiek: JACK" if jack else "Dzwiek: SDL")
                prog.leave_start_menu()
                prog.wait_stdout("Gotowy do odtworzenia")
                target = os.path.join(session.dir, "eksport.wav")
                zenity.answer(0, target)
                prog.click(*EXPORT_BUTTON)
                prog.wait_stdout(SUCCESS, deadline=120)
                prog.close_window()
                self.assertEqual(prog.wait_exit(), 0, prog.console())
                with open(target, "rb") as f:
                    exported.append(f.read())
        self.assertGreater(len(exported[0]), 44)
        self.assertEqual(exported[0], exported[1])

    def test_sdl_plays_without_a_server_or_when_the_user_chose_it(self):
        cases = [
            ("no server", False, {"SDL_AUDIODRIVER": None}, (), "Dzwiek: SDL ("),
            ("SDL_AUDIODRIVER set", True, {}, (), "Dzwiek: SDL (disk, 44100 Hz)\n"),
            ("--audio=sdl", True, {"SDL_AUDIODRIVER": None}, ("--audio=sdl",), "Dzwiek: SDL ("),
        ]
        for what, jack, env, args, line in cases:
            with self.subTest(what), harness.Session(jack=jack) as session:
                prog = session.start(args=args, env=env)
                prog.wait_stdout(line)
                first_frame(prog)
                prog.close_window()
                self.assertEqual(prog.wait_exit(), 0, prog.console())
                self.assertNotIn("Dzwiek: JACK", prog.stdout())
                self.assertEqual(prog.stdout().count("Dzwiek: "), 1)


if __name__ == "__main__":
    harness.run_tests()
