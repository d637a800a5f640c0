#!/usr/bin/env bash
# The Windows modules: installs the cross compilers, msitools and Wine when missing, builds
# HVC740.DLL, fci.exe, their MSI packages, the tests' own host and the unit suites for 32 and 64
# bits and the simulator for this machine, then runs under Wine, each group in a Wine prefix of
# its own and all groups at the same time (their output in build/windows-artifacts/*.log):
#   unit-x86, unit-x64        the unit suites of the Windows builds, through CTest
#   module-x86, module-x64    registration, the whole cycle of the examples against hvcsim on
#                             COM1, the property dialogs (screenshots in build/windows-artifacts),
#                             the module's lifetime under worker threads and after a session,
#                             unregistration (tests/windows/wine_module_test.py)
#   side-by-side              the two modules registered side by side
#   msi-x86, msi-x64          each width's MSI package (build/windows-*/msi): msiexec /i and /x
#                             against regsvr32 and regsvr32 /u, fci.exe as installed, an upgrade
#                             from an older package (tests/windows/msi_test.py)
#   msi-side-by-side          the two packages installed side by side, one removed
#   dialogs-x86, dialogs-x64  the property dialogs typed into through the system's keyboard
#                             input on Xvfb, step by step as the terminal dialogs are (a
#                             screenshot of every step in build/windows-artifacts;
#                             tests/windows/dialogs_wine_test.py), about 70 s each, ending
#                             before the module groups beside them
#   faults-x86-fixed, ...     every fault of the simulator, cell by cell of the fault matrix,
#   faults-x64-replies        through the Windows serial backend against hvcsim on the prefix's
#                             ports, a real unplug and back, and fci.exe's explanations; paced by
#                             the fixed waits and by the replies (tests/windows/wine_faults_test.py)
#   FCI_JOBS=N   build and run the unit suites with N jobs (default: the number of processors)
#   FCI_WINE_FAULT_SLOTS=N   fault cells run at once in each faults group (default 7, at most 8)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --windows
jobs=${FCI_JOBS:-$(nproc 2>/dev/null || echo 2)}
for preset in windows-x86 windows-x64; do
  echo "windows: building $preset (build/$preset)"
  cmake --preset "$preset" -DFCI_WINDOWS_UNIT_TESTS=ON >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
echo "windows: building the simulator (build/default)"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs" --target hvcsim

artifacts=build/windows-artifacts
mkdir -p "$artifacts"
hvcsim=build/default/bin/hvcsim
tags=examples/tags.json

# Every group's prefix is a copy of one that wineboot made here once (FCI_WINE_TEMPLATE, read
# by tests/windows/wine_prefix.py), rather than a wineboot of its own in each group: the copy
# is the same freshly booted prefix, at a small part of the cost.
wine_env=(WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=)
template=$(mktemp -d /tmp/fci-wine-template-XXXXXX)
trap 'rm -rf "$template"' EXIT
mkdir "$template/home"
echo "windows: booting the Wine prefix every group copies"
if ! boot_log=$(env "${wine_env[@]}" WINEPREFIX="$template/prefix" HOME="$template/home" \
  sh -c 'wineboot -i && wineserver -w' 2>&1); then
  echo "$boot_log" >&2
  echo "windows: wineboot failed: no group ran; check that wine, wine64 and wine32 are installed" >&2
  exit 1
fi
export FCI_WINE_TEMPLATE=$template

# The unit suites of one build in a fresh prefix of their own, removed afterwards.
unit_suites() {
  local build=$1 top
  top=$(mktemp -d /tmp/fci-wine-unit-XXXXXX)
  export WINEPREFIX=$top/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY= HOME=$top
  trap 'wineserver -k 2>/dev/null || true; rm -rf "$top"' RETURN
  python3 -c 'import sys; sys.path.insert(0, "tests/windows"); import wine_prefix; wine_prefix.copy_prefix(*sys.argv[1:])' \
    "$FCI_WINE_TEMPLATE" "$WINEPREFIX" "$top"
  wineserver -p
  ctest --test-dir "$build/tests/windows" -j "$jobs" --output-on-failure
}

# Each group is bounded on a slow machine.
groups=(unit-x86 unit-x64 module-x86 module-x64 side-by-side msi-x86 msi-x64 msi-side-by-side dialogs-x86 dialogs-x64)
declare -A commands=(
  [unit-x86]="unit_suites build/windows-x86"
  [unit-x64]="unit_suites build/windows-x64"
  [module-x86]="python3 tests/windows/wine_module_test.py $hvcsim $tags build/windows-x86"
  [module-x64]="python3 tests/windows/wine_module_test.py $hvcsim $tags build/windows-x64"
  [side-by-side]="python3 tests/windows/wine_module_test.py $hvcsim $tags --side-by-side build/windows-x86 build/windows-x64"
  [msi-x86]="python3 tests/windows/msi_test.py $hvcsim build/windows-x86"
  [msi-x64]="python3 tests/windows/msi_test.py $hvcsim build/windows-x64"
  [msi-side-by-side]="python3 tests/windows/msi_test.py $hvcsim --side-by-side build/windows-x86 build/windows-x64"
  [dialogs-x86]="python3 tests/windows/dialogs_wine_test.py $hvcsim build/windows-x86"
  [dialogs-x64]="python3 tests/windows/dialogs_wine_test.py $hvcsim build/windows-x64"
)
for width in x86 x64; do
  for pacing in fixed replies; do
    groups+=("faults-$width-$pacing")
    commands[faults-$width-$pacing]="python3 tests/windows/wine_faults_test.py $hvcsim build/windows-$width $pacing"
  done
done
declare -A pids=()
started=$SECONDS
for group in "${groups[@]}"; do
  echo "windows: $group (log in $artifacts/$group.log)"
  # shellcheck disable=SC2086  # the command is a list of words
  (timeout --kill-after=30 1500 bash -c "$(declare -f unit_suites); jobs=$jobs; ${commands[$group]}") \
    >"$artifacts/$group.log" 2>&1 &
  pids[$group]=$!
done
failed=()
for group in "${groups[@]}"; do
  if ! wait "${pids[$group]}"; then failed+=("$group"); fi
  echo "windows: $group done after $((SECONDS - started)) s"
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
