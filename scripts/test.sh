#!/usr/bin/env bash
# The one test command: installs what is missing, configures, builds and runs every test.
#   scripts/test.sh            normal build, all tests
#   scripts/test.sh asan       sanitizer build, unit tests
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}

scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
ctest --preset "$preset" -j "$jobs"
