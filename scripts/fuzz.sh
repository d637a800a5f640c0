#!/usr/bin/env bash
# The fuzz targets of fuzz/ as libFuzzer programs (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer). Installs clang and its runtime from the distribution when they
# are missing: only here, since nothing else needs them.
#
#   scripts/fuzz.sh smoke [SECONDS]   every target for SECONDS (20) each: CI's bounded run; as
#                                     many targets at once as there are processors
#   scripts/fuzz.sh long [RUNS] [MAX_SECONDS]
#                                     every target for RUNS executions (10000000) or at most
#                                     MAX_SECONDS (1800), whichever ends first; as many targets
#                                     at once as there are processors
#   scripts/fuzz.sh list              the targets
#
# Each target runs in a scratch folder of its own that starts from the seed corpus of
# fuzz/corpus/<name>, with the dictionary fuzz/protocol.dict. The report gives per target the
# executions, their rate, the corpus reached, and the crashes, leaks, time-outs and slow inputs
# found; their inputs are kept in build/fuzz/findings/<name>/. The script exits non-zero when
# any target found a crash, a leak or a time-out.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(replies result_files spliced_results simulator mode_text test_definitions registry_script settings_values tag_file)
mode=${1:-smoke}

if [[ $mode == list ]]; then
  printf '%s\n' "${targets[@]}"
  exit 0
fi

install_clang() {
  local missing=()
  for p in clang libclang-rt-dev; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then missing+=("$p"); fi
  done
  ((${#missing[@]} == 0)) && return 0
  echo "fuzz: installing ${missing[*]}"
  local sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

scripts/setup.sh
install_clang
build=build/fuzz
jobs=$(nproc 2>/dev/null || echo 2)
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFCI_FUZZ=ON >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]/%/_fuzz}" >/dev/null

case $mode in
  smoke) limit=(-max_total_time="${2:-20}") ;;
  long) limit=(-runs="${2:-10000000}" -max_total_time="${3:-1800}") ;;
  *) echo "usage: scripts/fuzz.sh smoke [SECONDS] | long [RUNS] [MAX_SECONDS] | list" >&2; exit 2 ;;
esac

# One target's run and its report line (in $build/runs/<name>/report); a second line "failed"
# when it found a crash, a leak or a time-out, or did not run.
run_target() {
  local name=$1
  local work=$build/runs/$name
  local findings=$build/findings/$name
  rm -rf "$work" "$findings"
  mkdir -p "$work/corpus" "$findings"
  cp fuzz/corpus/"$name"/* "$work/corpus/"
  local log=$work/fuzz.log
  # -error_exitcode keeps going past nothing: the first crash ends the target's run, as it must.
  (cd "$findings" && ASAN_OPTIONS=detect_leaks=1 "$OLDPWD/$build/bin/${name}_fuzz" "${limit[@]}" \
    -dict="$OLDPWD/fuzz/protocol.dict" -timeout=10 -report_slow_units=1 -print_final_stats=1 \
    "$OLDPWD/$work/corpus" >"$OLDPWD/$log" 2>&1) || true
  local executions rate corpus crashes leaks timeouts slow
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  corpus=$(find "$work/corpus" -type f | wc -l)
  crashes=$(find "$findings" -name 'crash-*' | wc -l)
  leaks=$(find "$findings" -name 'leak-*' | wc -l)
  timeouts=$(find "$findings" -name 'timeout-*' | wc -l)
  slow=$(find "$findings" -name 'slow-unit-*' | wc -l)
  printf '%-18s %12s %10s %8s %7s %6s %8s %6s\n' "$name" "${executions:-?}" "${rate:-?}" "$corpus" \
    "$crashes" "$leaks" "$timeouts" "$slow" >"$work/report"
  if [[ -z $executions ]] || ((crashes + leaks + timeouts > 0)); then echo failed >>"$work/report"; fi
}

# Both runs start as many targets side by side as there are processors: each run is bounded by
# its time, so that the targets' times do not add up (each target still has a processor).
parallel=$jobs
running=0
for name in "${targets[@]}"; do
  run_target "$name" &
  running=$((running + 1))
  if ((running >= parallel)); then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

failed=0
printf '%-18s %12s %10s %8s %7s %6s %8s %6s\n' target executions exec/s corpus crashes leaks timeouts slow
for name in "${targets[@]}"; do
  report=$build/runs/$name/report
  if [[ ! -f $report ]]; then
    echo "$name: did not run" >&2
    failed=1
    continue
  fi
  head -1 "$report"
  if [[ $(sed -n 2p "$report") == failed ]]; then
    failed=1
    echo "  $name: see $build/runs/$name/fuzz.log and $build/findings/$name" >&2
    tail -30 "$build/runs/$name/fuzz.log" >&2
  fi
done
exit $failed
