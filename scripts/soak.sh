#!/usr/bin/env bash
# The long versions of the stress tests that CI runs short:
#   scripts/soak.sh [SESSIONS] [REPEATS]
# the soak with SESSIONS (100000) whole sessions at each fault rate (1 % and 6 % of exchanges
# spoiled), the countdown injection of registration at every hive change, and the thread
# tests under ThreadSanitizer REPEATS (10) times over. Each prints its own figures.
set -euo pipefail
cd "$(dirname "$0")/.."
sessions=${1:-100000}
repeats=${2:-10}

scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs" --target unit_driver_stress unit_com
FCI_SOAK_SESSIONS=$sessions build/default/bin/unit_driver_stress --gtest_filter='Soak.*:Countdown.*'
FCI_COUNTDOWN_STRIDE=1 build/default/bin/unit_com --gtest_filter='Registration.EveryFailing*'

cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target unit_driver unit_driver_stress unit_com unit_module
ctest --preset tsan --repeat until-fail:"$repeats"
