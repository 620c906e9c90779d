#!/usr/bin/env python3
"""From a note-on on a JACK MIDI port to the first sample of that note in the synthesizer's
output, Sorvena's own JACK client (its SoundFont on the same font, and its sine) next to
`fluidsynth -a jack -m jack` on the same JACK server and font (FluidR3_GM), at JACK periods of 64,
256 and 1024 frames: median, p1 and p99 over NOTES notes each, in frames and milliseconds.

Usage: bench/midi_audio_latency.py BUILD_DIR [NOTES [PERIOD...]]
    BUILD_DIR: a build with -DSORVENA_BUILD_BENCH=ON (sorvena and bench/midi_audio_latency).
    --sdl-alsa as the last argument also runs Sorvena through SDL's ALSA driver into ALSA's JACK
    plugin, the path it took before its own client.

A private `jackd -d dummy` per period carries everything. The probe (bench/midi_audio_latency.cpp)
sends each note-on at a random frame of a period and timestamps the first sample above 0.001 on
its audio input, both on the server's frame clock. Sorvena connects to the probe's MIDI port by
itself, as to any keyboard plugged in.
"""

import json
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

    def percentile(p):
        return latencies[min(len(latencies) - 1, int(round(p * (len(latencies) - 1))))]
    p1, p99 = percentile(0.01), percentile(0.99)
    median = statistics.median(latencies)
    print("period %4d  %-40s median %6.0f frames (%5.1f ms), p1 %5d, p99 %5d (%5.1f ms), "
          "spread %d; %d notes" % (period, name, median, median * 1000 / RATE, p1, p99,
                                  p99 * 1000 / RATE, p99 - p1, len(latencies)), flush=True)


def measure(build, probe, notes, period, sdl_alsa):
    name = "sorvena_latency_%d_%d" % (os.getpid(), period)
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

        for generator, settings in (("SoundFont", {}), ("sine", {"use_sinusoid": True})):
            with harness.Session(os.path.join(build, "sorvena")) as session:
                if settings:
                    folder = os.path.join(session.home, ".config", "sorvena")
                    os.makedirs(folder, exist_ok=True)
                    with open(os.path.join(folder, "config.json"), "w") as f:
                        json.dump(settings, f)
                prog = session.start(env={"JACK_DEFAULT_SERVER": name, "SDL_AUDIODRIVER": None})
                prog.wait_stdout("Dzwiek: JACK")
                latencies, got = run_probe(probe, env, notes, "sorvena:out_l")
                report("sorvena, %s (its own JACK client)" % generator, latencies, got)
                prog.close_window()
                prog.wait_exit()

        if sdl_alsa:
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


def main():
    args = sys.argv[1:]
    if not args:
        sys.exit(__doc__)
    sdl_alsa = args[-1] == "--sdl-alsa"
    if sdl_alsa:
        args = args[:-1]
    build = os.path.abspath(args[0])
    notes = int(args[1]) if len(args) > 1 else 300
    periods = [int(p) for p in args[2:]] or [64, 256, 1024]
    probe = os.path.join(build, "bench", "midi_audio_latency")
    for period in periods:
        measure(build, probe, notes, period, sdl_alsa)


if __name__ == "__main__":
    main()
