#!/bin/sh
# Renders the same two MIDI files to WAV with Sorvena's export, with fluidsynth and with
# timidity, all on FluidR3_GM, and prints each one's time and peak memory: a 5-minute chord
# recording (our own layout) and a 3-minute song of four tracks (format 1).
# Usage: bench/wav_export_compare.sh BUILD_DIR   (a build with -DSORVENA_BUILD_BENCH=ON)
set -eu
build=${1:?usage: $0 BUILD_DIR}
bench="$build/bench/wav_export_bench"
font=/usr/share/sounds/sf2/FluidR3_GM.sf2
for tool in fluidsynth timidity /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing: $tool (scripts/setup.sh installs it)" >&2; exit 1; }
done

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$bench" --write-files="$dir"

echo "== Sorvena export (per export; peak_above_rss_MB is what the export adds to the process)"
"$bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null \
    | grep -E "_(mean|median)"

# Whole runs, font load included. %e elapsed seconds, %M peak resident KB.
for song in chord song; do
    mid="$dir/$song.mid"
    echo "== $song: Sorvena (whole run, mono 16-bit)"
    /usr/bin/time -f "%e s, peak %M KB" "$bench" --export="$mid" --out="$dir/$song.sorvena.wav" >/dev/null
    echo "== $song: fluidsynth -ni -F out.wav -r 44100 (stereo)"
    /usr/bin/time -f "%e s, peak %M KB" fluidsynth -ni -q -F "$dir/$song.fluidsynth.wav" -r 44100 "$font" "$mid" >/dev/null
    echo "== $song: timidity -Ow --output-mono -s 44100 (FluidR3_GM through /etc/timidity)"
    /usr/bin/time -f "%e s, peak %M KB" timidity -Ow --output-mono -s 44100 -o "$dir/$song.timidity.wav" "$mid" >/dev/null
    ls -l "$dir"/$song.*.wav | awk '{print "   ", $5, $9}'
done
