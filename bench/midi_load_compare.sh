#!/bin/sh
# Loads the same recording of a million note events (our own layout, about 4 MB) with Sorvena's
# reader, with midicsv and with python3-mido, and prints each one's time and peak memory.
# Usage: bench/midi_load_compare.sh BUILD_DIR   (a build with -DSORVENA_BUILD_BENCH=ON)
set -eu
build=${1:?usage: $0 BUILD_DIR}
bench="$build/bench/midi_file_bench"
for tool in midicsv /usr/bin/time /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "missing: $tool (scripts/setup.sh installs it)" >&2; exit 1; }
done

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
file="$dir/million.mid"
"$bench" --write-file="$file"
echo "file: $(stat -c %s "$file") bytes"

echo "== Sorvena import_from_midi (per load; peak_MB is the heap that one load takes)"
"$bench" --benchmark_filter=BM_ImportFromMidi --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true 2>/dev/null | grep -E "_(mean|median)"

# Whole runs: start-up included, output thrown away. %e elapsed seconds, %M peak resident KB.
echo "== midicsv (whole run)"
/usr/bin/time -f "%e s, peak %M KB" midicsv "$file" /dev/null
echo "== python3-mido MidiFile() (whole run)"
/usr/bin/time -f "%e s, peak %M KB" /usr/bin/python3 -c 'import sys, mido; mido.MidiFile(sys.argv[1])' "$file"
echo "== python3 start-up and import of mido alone"
/usr/bin/time -f "%e s, peak %M KB" /usr/bin/python3 -c 'import mido'
