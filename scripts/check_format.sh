#!/bin/sh
# Fails, naming each line, when a tracked C++ file is not formatted as .clang-format says.
# Run by scripts/test.sh before building; `clang-format -i FILE` mends a file.
set -eu
cd "$(dirname "$0")/.."
git ls-files -z -- '*.cpp' '*.hpp' '*.h' '*.cc' | xargs -0 -r clang-format --dry-run --Werror
