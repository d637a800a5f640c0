#!/usr/bin/env bash
# The main job on a fresh machine: installs what is missing, builds, and runs fci demo, the
# whole cycle on the simulated calibrator. Arguments go to fci demo:
#   scripts/demo.sh                     results in a new temporary folder
#   scripts/demo.sh --keep DIR          ... in DIR (new or empty)
#   scripts/demo.sh --tags FILE --seed N
#   scripts/demo.sh --pacing replies    every wait ends with the instrument's reply
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
echo "demo: building (build/default)"
cmake --preset default >/dev/null
# Only what the demo runs: the host, the driver module and the simulator.
if ! build_log=$(cmake --build --preset default -j "$jobs" --target fci hvc740 hvcsim 2>&1); then
  echo "$build_log" >&2
  echo "demo: the build failed" >&2
  exit 1
fi
exec build/default/bin/fci demo "$@"
