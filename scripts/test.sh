#!/usr/bin/env bash
# The one test command: installs what is missing, configures, builds and runs every test.
#   scripts/test.sh            normal build, all tests
#   scripts/test.sh asan       AddressSanitizer (with LeakSanitizer) build, unit tests
#   scripts/test.sh tsan       ThreadSanitizer build of the tests that run threads, and those tests
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}

scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset "$preset" >/dev/null
if [[ $preset == tsan ]]; then
  # Only the programs whose tests run several threads (the test preset picks those tests).
  cmake --build --preset "$preset" -j "$jobs" --target unit_driver unit_driver_stress unit_com unit_module
elif [[ $preset == asan ]]; then
  # Only the programs of the unit tests (the test preset runs those).
  cmake --build --preset "$preset" -j "$jobs" --target unit_tests
else
  cmake --build --preset "$preset" -j "$jobs"
fi
ctest --preset "$preset" -j "$jobs"
