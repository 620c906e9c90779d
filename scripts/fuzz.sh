#!/bin/sh
# Builds one libFuzzer target with clang, AddressSanitizer and UndefinedBehaviorSanitizer (the
# CMake preset "fuzz") and runs it for a given time on its seed corpus in tests/fuzz/corpus.
#
#   scripts/fuzz.sh TARGET SECONDS     TARGET: midi_file, config, midi_callback, chord_symbol,
#                                      chordpro, chord_chart or musicxml (also .mxl and MIDI songs)
#
# New inputs the fuzzer finds go to a temporary folder, so the committed corpus stays as it is;
# an input that crashes, hangs (10 s) or runs out of memory (2 GB) is kept in
# <build dir>/artifacts/TARGET/ and the script fails. SORVENA_FUZZ_BUILD_DIR picks the build
# folder (default build-fuzz).
set -eu
cd "$(dirname "$0")/.."

usage() {
    echo "usage: $0 midi_file|config|midi_callback|chord_symbol|chordpro|chord_chart|musicxml SECONDS" >&2
    exit 2
}
[ $# -eq 2 ] || usage
target=$1
seconds=$2
case $target in
midi_file | config | midi_callback | chord_symbol | chordpro | chord_chart | musicxml) ;;
*) usage ;;
esac
case $seconds in
'' | *[!0-9]*) usage ;;
esac

build=${SORVENA_FUZZ_BUILD_DIR:-build-fuzz}
cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" --target "fuzz_$target" -j "$(nproc)" >/dev/null

artifacts="$build/artifacts/$target"
mkdir -p "$artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
echo "Fuzzing $target for $seconds s"
"$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$work" "tests/fuzz/corpus/$target" 2>"$work.log" || {
    status=$?
    cat "$work.log" >&2
    rm -f "$work.log"
    echo "fuzz $target: FAILED (status $status); the input is in $artifacts/" >&2
    exit 1
}
grep -E '^(#[0-9]+ +DONE|Done [0-9]+ runs|stat::number_of_executed_units|stat::peak_rss_mb)' \
    "$work.log" || true
rm -f "$work.log"
echo "fuzz $target: no crash, hang or out-of-memory"
