#!/usr/bin/env bash
# The Windows modules: installs the cross compilers and Wine when missing, builds HVC740.DLL
# and fci.exe for 32 and 64 bits and the simulator for this machine, then runs the Wine
# tests (tests/windows): registration, the whole cycle of the examples against hvcsim on
# COM1, the property dialogs (screenshots in build/windows-artifacts), unregistration, for
# each module.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --windows
jobs=$(nproc 2>/dev/null || echo 2)
for preset in windows-x86 windows-x64; do
  echo "windows: building $preset (build/$preset)"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
echo "windows: building the simulator (build/default)"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs" --target hvcsim

# The Wine tests take about two minutes per module; fifteen bound them on a slow machine.
exec timeout --kill-after=30 900 python3 tests/windows/wine_module_test.py build/default/bin/hvcsim \
  examples/tags.json build/windows-x86 build/windows-x64
