#!/bin/sh
# Installs what is missing, checks the C++ formatting, builds Sorvena with its tests and runs the
# whole suite: unit and component tests, then the end-to-end tests of the real program, then the
# sanitizer, fuzzing and soak runs.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/check_format.sh
./scripts/check_layers.py
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVENA_BUILD_TESTS=ON >/dev/null
cmake --build build -j "$(nproc)"
# The library and the program again under clang's lock checking: a guarded global touched, or a
# `_locked` function called, without notes_mutex fails this build.
cmake --preset threads >/dev/null
cmake --build --preset threads -j "$(nproc)"
ctest --test-dir build --output-on-failure -j "$(nproc)" -LE e2e
# One program at a time: they share nothing, but each takes a display, sound and timing.
ctest --test-dir build --output-on-failure -L e2e

# The same unit and component tests under AddressSanitizer and UndefinedBehaviorSanitizer, the
# concurrency stress test under ThreadSanitizer, each fuzzer for a short while and a short soak
# run of the ASan program (the long runs: README, "Sanitizers, fuzzing and soak").
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$(nproc)"
ctest --preset asan -j "$(nproc)"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$(nproc)" --target stress_test
ctest --preset tsan
for target in midi_file config midi_callback chord_symbol chordpro chord_chart musicxml; do
    ./scripts/fuzz.sh "$target" 20
done
# A fixed seed keeps this run's choices the same from one CI run to the next.
SORVENA_SOAK_SECONDS=60 SORVENA_SOAK_SEED=20240 SORVENA_JACK_MIDI_SENDER=build-asan/tests/jack_midi_sender \
    python3 tests/e2e/soak.py build-asan/sorvena
