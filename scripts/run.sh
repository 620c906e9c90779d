#!/bin/sh
# Installs what is missing, builds Sorvena and starts it. Arguments go to the program.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
exec ./build/sorvena "$@"
