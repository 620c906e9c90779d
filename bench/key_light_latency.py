#!/usr/bin/env python3
"""How soon a key lights after a note-on from a MIDI keyboard: time from writing a note-on to the
test keyboard on a JACK port to the key of that note turning green in Sorvena's window, median and
99th percentile over a few hundred notes.

Usage: bench/key_light_latency.py PATH_TO_SORVENA PATH_TO_JACK_MIDI_SENDER [NOTES [JACK_PERIOD]]

The keyboard is tests/e2e/jack_midi_sender (built with the tests). A private JACK server on the dummy
driver with a period of JACK_PERIOD frames (default 64, 1.5 ms, so the server adds little of its
own) carries the notes; the window is on a private Xvfb and its pixel is read straight from the X
server (XGetImage) in a tight loop. Each note waits a random 0..20 ms after the last release, so
notes fall anywhere within a frame. Sound goes to SDL's disk driver.
"""

import os
import random
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.path.insert(0, HERE)
import harness  # noqa: E402
import midi_input_test  # noqa: E402
from main_screen_test import KEYS, WHITE_LIT, WHITE_UNLIT, first_frame  # noqa: E402
from startup import Pixels  # noqa: E402

NOTE = 60
# A note not lit (or released) after this long was lost on the way.
LOST = 1.0


def rgb(colour):
    return (colour[0] << 16) | (colour[1] << 8) | colour[2]


def jackd(name, period):
    env = dict(os.environ, JACK_DEFAULT_SERVER=name, JACK_NO_AUDIO_RESERVATION="1",
               JACK_NO_START_SERVER="1")
    proc = subprocess.Popen(["jackd", "--no-realtime", "-n", name, "-d", "dummy", "-r", "44100",
                             "-p", str(period)], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    harness.wait_for(lambda: subprocess.run(["jack_wait", "-c", "-s", name], env=env,
                                            capture_output=True, text=True).stdout.strip()
                     == "running", what="jackd")
    return proc


def measure(prog, keys, pixels, count):
    """Delays in ms of the notes that lit, and how many messages had to be sent again: a JACK
    server without real-time scheduling on a busy machine loses a period now and then, and the
    messages in it."""
    x, y, _ = KEYS[NOTE]
    lit, unlit = rgb(WHITE_LIT), rgb(WHITE_UNLIT)
    delays = []
    lost = 0
    while len(delays) < count:
        time.sleep(random.uniform(0.0, 0.02))
        start = time.monotonic()
        keys.send("on %d 100" % NOTE)
        while pixels.pixel(prog.window, x, y) != lit and time.monotonic() - start < LOST:
            pass
        if time.monotonic() - start < LOST:
            delays.append((time.monotonic() - start) * 1000)
        else:
            lost += 1
        while True:
            keys.send("off %d" % NOTE)
            released = time.monotonic()
            while pixels.pixel(prog.window, x, y) != unlit and time.monotonic() - released < LOST:
                pass
            if pixels.pixel(prog.window, x, y) == unlit:
                break
            lost += 1
            prog.assert_running()
    return delays, lost


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    binary, sender = (os.path.abspath(a) for a in sys.argv[1:3])
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 300
    period = int(sys.argv[4]) if len(sys.argv) > 4 else 64
    midi_input_test.SENDER = sender
    name = "sorvena_bench_%d" % os.getpid()
    server = jackd(name, period)
    try:
        with harness.Session(binary) as session:
            env = session.env(extra={"JACK_DEFAULT_SERVER": name})
            keys = midi_input_test.Keyboard(env)
            keys.wait_ready()
            try:
                prog = session.start(env={"JACK_DEFAULT_SERVER": name})
                prog.wait_stdout("Polaczono z urzadzeniem: ")
                first_frame(prog)
                pixels = Pixels(session.display)
                try:
                    delays, lost = measure(prog, keys, pixels, count)
                finally:
                    pixels.close()
                prog.close_window()
                prog.wait_exit()
            finally:
                keys.close()
    finally:
        harness._stop_process(server)
    delays.sort()
    p99 = delays[min(len(delays) - 1, int(round(0.99 * (len(delays) - 1))))]
    print("load average %.1f %.1f %.1f; JACK period %d frames; %d notes, %d messages lost"
          % (*os.getloadavg(), period, len(delays), lost))
    print("note-on to key lit: median %.1f ms, p99 %.1f ms, min %.1f ms, max %.1f ms" % (
        statistics.median(delays), p99, delays[0], delays[-1]))
    print("slowest: " + ", ".join("%.1f" % d for d in delays[-5:]))


if __name__ == "__main__":
    main()
