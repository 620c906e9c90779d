#!/bin/sh
# Installs what is missing, builds Sorvena and starts it. Arguments go to the program. Only the
# program is built (scripts/test.sh builds the tests), so a first run on a fresh clone is quick.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target sorvena
exec ./build/sorvena "$@"
