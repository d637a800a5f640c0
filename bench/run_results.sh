#!/usr/bin/env bash
# Writes bench/RESULTS.md from this checkout: installs what is missing, makes a Release build
# in build-bench/, times the driver's operations in both pacings against hvcsim on a pty
# (measure_pacing, about ten minutes, most of it the fixed waits), runs the Google Benchmark
# programs, and puts the figures together with the machine they ran on.
#   bench/run_results.sh              writes bench/RESULTS.md
#   bench/run_results.sh OUT.md       writes OUT.md instead
#   JOBS=6 bench/run_results.sh       builds with 6 jobs instead of one per core
# The file is written whole at the end or not at all.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-bench/RESULTS.md}

scripts/setup.sh
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}  # JOBS=N on a shared machine
build=build-bench
echo "results: building ($build, Release)"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$jobs" --target measure_pacing hvcsim bench_link_text bench_file_text bench_upload \
  bench_registry bench_records >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/fci-results-XXXXXX")
trap 'rm -rf "$work" "$out.partial"' EXIT

echo "results: timing the driver's operations against hvcsim on a pty"
"$build/bin/measure_pacing" "$build/bin/hvcsim" "$work/pty" >"$work/pacing.md"

benchmarks=""
heading=""
for program in bench_link_text bench_file_text bench_upload bench_registry; do
  echo "results: $program"
  "$build/bin/$program" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_format=console --benchmark_color=false >"$work/$program.txt" 2>/dev/null
  # The medians, without the banner lines; the column heading once.
  [[ -n "$heading" ]] || heading=$(grep -m1 -E '^Benchmark' "$work/$program.txt" || true)
  benchmarks+=$(grep -E '_median' "$work/$program.txt" | sed 's/_median//' || true)$'\n'
done

# The calibration records: both stores filled with 100 000 results (a few minutes, most of it the
# PostgreSQL server waiting for its disk).
echo "results: bench_records"
"$build/bin/bench_records" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=console --benchmark_color=false >"$work/bench_records.txt" 2>/dev/null
records=$(grep -E '^Benchmark|_median' "$work/bench_records.txt" | sed 's/_median//' || true)

cpu=$(grep -m1 'model name' /proc/cpuinfo 2>/dev/null | sed 's/.*: //' || true)
memory=$(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo 2>/dev/null || true)
system=$(. /etc/os-release 2>/dev/null && echo "$PRETTY_NAME" || uname -s)
compiler=$(c++ --version | head -1)
commit=$(git rev-parse --short HEAD 2>/dev/null || echo "not a git checkout")

{
  echo "# Measured results"
  echo
  echo "Written by \`bench/run_results.sh\` on $(date -u '+%Y-%m-%d %H:%M UTC'), commit $commit."
  echo "Machine: ${cpu:-unknown processor}, $(nproc) cores, ${memory:-unknown memory}, $system, $(uname -r);"
  echo "$compiler, Release build. Other work on the machine at the time shows in the real times."
  echo
  echo "## The driver's operations"
  echo
  echo "Each operation timed from outside (the calls of the host, through the driver object) in a full"
  echo "cycle against \`hvcsim\` on a pty at 9600 baud: with the fixed waits (ReplyDriven absent or 0)"
  echo "and paced by the replies (\`fci settings set ReplyDriven 1\`). The sum of the waits is the same"
  echo "cycle on the virtual clock against a simulator that answers at once; the physical limit is the"
  echo "bytes that cycle put on the line, both ways, at 9600 baud (10 bits a byte) plus the"
  echo "instrument's reaction times (\`sim/README.md\`). DownloadTag and UploadNextTag are the mean of"
  echo "the 21 calls of the largest cycle, the other rows its single call. On the pty the driver's"
  echo "writes reach the simulator at once, so a real time can come out below the physical limit."
  echo
  cat "$work/pacing.md"
  echo
  echo "## Parsers, writer, registry (Google Benchmark)"
  echo
  echo "Medians of 5 repetitions; \`bench/README.md\` says what each one measures."
  echo
  echo '```'
  [[ -z "$heading" ]] || echo "$heading"
  printf '%s' "$benchmarks"
  echo '```'
  echo
  echo "## Calibration records (Google Benchmark)"
  echo
  echo "\`bench_records\`: 10 000 devices, each with its procedure and five calibrations (as found and as left, five"
  echo "points each): 100 000 stored results, filled through the store, in an SQLite file (postgres:0) and on a"
  echo "PostgreSQL server of the program's own that waits for its disk (postgres:1, on 127.0.0.1). Medians of 5"
  echo "repetitions. Recording one upload of 21 tags is fci upload's work with the records: the limits of each tag"
  echo "from the procedure downloaded before its test, then the one transaction with its audit entries. The size"
  echo "is the database's own (SQLite's pages; the PostgreSQL database with its indexes) over its results."
  echo
  echo '```'
  printf '%s\n' "$records"
  echo '```'
} >"$out.partial"
mv "$out.partial" "$out"
echo "results: wrote $out"
