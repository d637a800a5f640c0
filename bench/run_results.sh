#!/usr/bin/env bash
# Writes bench/RESULTS.md from this checkout: installs what is missing, makes a Release build
# in build-bench/, adds up the driver's waits per call on the virtual clock (measure_pacing, a
# second), times the fci commands in both pacings against hvcsim on the paced line
# (line_measure.py: about 10 minutes for the fixed waits and 2 for each reply-driven run), runs
# the Google Benchmark programs (about 5 minutes, most of it filling the records), and puts the
# figures together with the machine they ran on. About half an hour in all with the defaults
# and a fresh build (28 minutes with JOBS=4 on a 15-core machine shared with other builds).
#   bench/run_results.sh                  writes bench/RESULTS.md
#   bench/run_results.sh OUT.md           writes OUT.md instead
#   JOBS=4 bench/run_results.sh           builds with 4 jobs instead of one per core
#   REPLY_RUNS=5 FIXED_RUNS=1 bench/run_results.sh
#                                         runs of each command per pacing (defaults 3 and 1; the
#                                         fixed waits vary by a few milliseconds at most)
# The file is written whole at the end or not at all; a command that fails stops the script
# with what failed, and leaves the old file as it was.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-bench/RESULTS.md}

scripts/setup.sh
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}  # JOBS=N on a shared machine
build=build-bench
echo "results: building ($build, Release)"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$jobs" --target measure_pacing hvcsim fci hvc740 bench_link_text bench_file_text \
  bench_upload bench_registry bench_records >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/fci-results-XXXXXX")
trap 'rm -rf "$work" "$out.partial"' EXIT

echo "results: the driver's calls on the virtual clock"
"$build/bin/measure_pacing" --waits "$work/waits.json" >"$work/calls.md"
echo "results: the fci commands on the paced line, both pacings"
python3 bench/line_measure.py --fci "$build/bin/fci" --hvcsim "$build/bin/hvcsim" --module "$build/bin/hvc740.so" \
  --waits "$work/waits.json" --tags examples/tags.json --sim-readme sim/README.md --work "$work/line" \
  --fixed-runs "${FIXED_RUNS:-1}" --reply-runs "${REPLY_RUNS:-3}" >"$work/line.md"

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
  echo "## The fci commands on the paced line"
  echo
  echo "Each command timed from outside, as a user runs it, against \`hvcsim\` on a pty that paces both directions"
  echo "at 9600 baud 8N1 (a byte reaches the other end one character time, 1.04 ms, after it was written and after"
  echo "the byte before it): with the fixed waits (ReplyDriven 0) and paced by the replies (ReplyDriven 1), each in a"
  echo "hive, records and simulator of its own, run alternately. The real time is the whole command, the start of"
  echo "the process and the loading of the module included. The sum of the fixed waits adds up, over the calls the"
  echo "command made (\`--verbose\`), each call's waits as the protocol stands (the table below). The physical limit"
  echo "is computed from the serial trace of the reply-driven run (\`FCI_TRACE\`): every byte sent and received at"
  echo "one character time, plus the instrument's reaction time to every command it was sent, as \`sim/README.md\`"
  echo "states them; no driver can be faster on this line. The downloads start from an empty memory; the upload"
  echo "follows the technician's field run of the 21 tags (both results of each) and writes its JSON over an existing"
  echo "file; the 21-tag cycle is that download and that upload added up (the field run between them is the"
  echo "technician's, with no traffic on the line). \`fci demo --pacing fixed|replies\` with the 21 tags, the whole job"
  echo "with a simulator of its own, has a table of its own. The 21 tags are the three examples seven times over under"
  echo "other names."
  echo
  cat "$work/line.md"
  echo
  echo "CPU time (user + system) and peak resident memory: first of the fci process itself, as it reads them from the"
  echo "kernel at its end (\`FCI_USAGE_FILE\`: getrusage and the high-water mark of its memory); then the kernel's for"
  echo "the process with the programs it ran and waited for (\`wait4\` and GNU time, whose own start of a few"
  echo "milliseconds of CPU time is in them too), which for the demo include its simulator, the field run and"
  echo "Chromium printing the report."
  echo
  echo "## The driver's calls on the virtual clock"
  echo
  echo "The calls of a 21-tag cycle through the driver object, against the in-process simulator on the virtual clock"
  echo "(no real time passes, so these figures are exact): with the fixed waits against an instrument that answers"
  echo "at once (the sum of the fixed waits), with the fixed waits and paced by the replies against the instrument on"
  echo "the same paced line as above, and the physical limit from that run's traffic (bytes both ways at 9600 8N1"
  echo "plus the reaction times). DownloadTag and UploadNextTag are the mean of their 21 calls."
  echo
  cat "$work/calls.md"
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
