#!/usr/bin/env python3
"""From a note-on on a JACK MIDI port to the first sample of that note in the synthesizer's
output, Sorvena next to `fluidsynth -a jack -m jack` on the same JACK server and font
(FluidR3_GM): median and 99th percentile over NOTES notes, in frames and milliseconds.

Usage: bench/midi_audio_latency.py BUILD_DIR [NOTES [JACK_PERIOD]]
    BUILD_DIR: a build with -DSORVENA_BUILD_BENCH=ON (sorvena and bench/midi_audio_latency).

A private `jackd -d dummy` (default period 256 frames) carries everything. The probe
(bench/midi_audio_latency.cpp) sends each note-on at the start of a period and timestamps the
first sample above 0.001 on its audio input, both on the server's frame clock. Sorvena connects to
the probe's MIDI port by itself, as to any keyboard plugged in. Debian's SDL has no JACK audio
driver, so Sorvena plays through SDL's ALSA driver into ALSA's JACK plugin (libasound2-plugins),
which adds ALSA's own buffer to the path; FluidSynth renders inside the JACK period.
"""

import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import harness  # noqa: E402
from key_light_latency import jackd  # noqa: E402

FONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
RATE = 44100
ASOUNDRC = """pcm.sorvena_jack {
    type jack
    playback_ports { 0 system:playback_1 1 system:playback_2 }
}
"""


def jack_ports(env, pattern):
    out = subprocess.run(["jack_lsp"], env=env, capture_output=True, text=True).stdout
    return [p for p in out.splitlines() if pattern in p]


def run_probe(probe, env, notes, audio_port, midi_port=None):
    argv = [probe, str(notes), audio_port] + ([midi_port] if midi_port else [])
    result = subprocess.run(argv, env=env, capture_output=True, text=True,
                            timeout=10 * notes + 60)
    latencies = [int(l.split()[1]) for l in result.stdout.splitlines() if l.startswith("latency")]
    period = [int(l.split()[1]) for l in result.stdout.splitlines() if l.startswith("period")]
    if result.returncode != 0 or not latencies:
        raise RuntimeError("probe failed: %s %s" % (result.stdout[-300:], result.stderr))
    return latencies, period[0]


def report(name, latencies, period):
    latencies = sorted(latencies)
    p99 = latencies[min(len(latencies) - 1, int(round(0.99 * (len(latencies) - 1))))]
    median = statistics.median(latencies)
    print("%-44s median %6.0f frames (%5.1f ms), p99 %6d (%5.1f ms), min %d, max %d; %d notes"
          % (name, median, median * 1000 / RATE, p99, p99 * 1000 / RATE, latencies[0],
             latencies[-1], len(latencies)), flush=True)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    notes = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    period = int(sys.argv[3]) if len(sys.argv) > 3 else 256
    probe = os.path.join(build, "bench", "midi_audio_latency")
    name = "sorvena_latency_%d" % os.getpid()
    server = jackd(name, period)
    try:
        env = dict(os.environ, JACK_DEFAULT_SERVER=name, JACK_NO_START_SERVER="1",
                   JACK_NO_AUDIO_RESERVATION="1")
        print("load average %.1f %.1f %.1f; JACK period %d frames (%.1f ms)" % (
            *os.getloadavg(), period, period * 1000 / RATE), flush=True)

        fluid = subprocess.Popen(["fluidsynth", "-a", "jack", "-m", "jack", "-i", "-s", "-q",
                                  "-o", "synth.reverb.active=0", "-o", "synth.chorus.active=0",
                                  FONT],
                                 env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            harness.wait_for(lambda: jack_ports(env, ":left") and jack_ports(env, ":midi_00"),
                             what="fluidsynth's ports")
            latencies, got = run_probe(probe, env, notes, jack_ports(env, ":left")[0],
                                       jack_ports(env, ":midi_00")[0])
            report("fluidsynth -a jack -m jack", latencies, got)
        finally:
            harness._stop_process(fluid)

        with harness.Session(os.path.join(build, "sorvena")) as session:
            with open(os.path.join(session.home, ".asoundrc"), "w") as f:
                f.write(ASOUNDRC)
            prog = session.start(env={"JACK_DEFAULT_SERVER": name, "SDL_AUDIODRIVER": "alsa",
                                      "AUDIODEV": "sorvena_jack"})
            # The plugin's client is named after the program: "sorvena.P.PID.0".
            out = harness.wait_for(lambda: jack_ports(env, ".P.%d." % prog.proc.pid),
                                   what="Sorvena's JACK output")
            out = [p for p in out if p.endswith("out_000")][0]
            latencies, got = run_probe(probe, env, notes, out)
            report("sorvena (SDL ALSA -> ALSA jack plugin)", latencies, got)
            prog.close_window()
            prog.wait_exit()
    finally:
        harness._stop_process(server)


if __name__ == "__main__":
    main()
