#!/bin/sh
# Installs what is missing, builds Sorvena with its tests and runs the whole suite: unit and
# component tests, then the end-to-end tests of the real program.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVENA_BUILD_TESTS=ON >/dev/null
cmake --build build -j "$(nproc)"
ctest --test-dir build --output-on-failure -j "$(nproc)" -LE e2e
# One program at a time: they share nothing, but each takes a display, sound and timing.
ctest --test-dir build --output-on-failure -L e2e
