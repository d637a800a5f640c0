#!/usr/bin/env bash
# The Windows modules: installs the cross compilers and Wine when missing, builds HVC740.DLL,
# fci.exe and the tests' own host for 32 and 64 bits and the simulator for this machine, then
# runs the Wine tests (tests/windows): registration, the whole cycle of the examples against
# hvcsim on COM1, the property dialogs (screenshots in build/windows-artifacts), the module's
# lifetime under worker threads and after a session, unregistration, for each module; and the
# two modules registered side by side. The groups of tests run at the same time, each in a
# Wine prefix of its own; their output is in build/windows-artifacts/*.log.
#   FCI_JOBS=N   build with N jobs (default: the number of processors)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --windows
jobs=${FCI_JOBS:-$(nproc 2>/dev/null || echo 2)}
for preset in windows-x86 windows-x64; do
  echo "windows: building $preset (build/$preset)"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
echo "windows: building the simulator (build/default)"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs" --target hvcsim

artifacts=build/windows-artifacts
mkdir -p "$artifacts"
hvcsim=build/default/bin/hvcsim
tags=examples/tags.json
# Each group is bounded on a slow machine: a module's group takes about three minutes.
groups=(module-x86 module-x64 side-by-side)
declare -A commands=(
  [module-x86]="tests/windows/wine_module_test.py $hvcsim $tags build/windows-x86"
  [module-x64]="tests/windows/wine_module_test.py $hvcsim $tags build/windows-x64"
  [side-by-side]="tests/windows/wine_module_test.py $hvcsim $tags --side-by-side build/windows-x86 build/windows-x64"
)
declare -A pids=()
for group in "${groups[@]}"; do
  echo "windows: $group (log in $artifacts/$group.log)"
  # shellcheck disable=SC2086  # the command is a list of words
  timeout --kill-after=30 900 python3 ${commands[$group]} >"$artifacts/$group.log" 2>&1 &
  pids[$group]=$!
done
failed=()
for group in "${groups[@]}"; do
  if ! wait "${pids[$group]}"; then failed+=("$group"); fi
done
for group in "${groups[@]}"; do
  echo "===== $group"
  cat "$artifacts/$group.log"
done
if ((${#failed[@]} > 0)); then
  echo "windows: failed: ${failed[*]}" >&2
  exit 1
fi
echo "windows: every group passed"
