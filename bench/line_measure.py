#!/usr/bin/env python3
"""The fci commands timed on the paced line, in both pacings, for bench/RESULTS.md
(bench/run_results.sh runs it). Prints the Markdown tables on standard output.

Two set-ups side by side, each with a hive, calibration records and an hvcsim of its own (paced
at 9600 8N1 both ways, its memory a folder): one with the fixed waits (ReplyDriven 0), one paced
by the replies (ReplyDriven 1). The commands, each run alternately in both:

  fci id; fci download of 3 tags (the examples) and of 21 tags, each into an empty memory;
  fci upload of the 21 tags after the technician's field run, into an existing results file;
  the 21-tag cycle: fci demo --tags (21 tags) --pacing fixed|replies, which starts a simulator
  and a hive of its own.

For every run: the wall time; the CPU time (user + system) and the peak resident memory of the
fci process itself, as fci reads them from the kernel at its end (FCI_USAGE_FILE: getrusage and
the high-water mark of its memory); the same as the kernel counts them for the process with the
programs it ran and waited for (wait4 of GNU time for the CPU time, GNU time's own start in it
too, and GNU time for the peak: for the demo they include its simulator, the field run and
Chromium printing the report); and the serial trace
(FCI_TRACE). From the trace of the reply-driven run the
physical limit: every byte both ways at one character time (10 bits at 9600 baud) plus the
instrument's reaction time for every command it was sent, as sim/README.md states them. From
the calls fci reports (--verbose) and the sum of the fixed waits of each call (measure_pacing
--waits) the sum of the fixed waits of the command as the protocol stands.

Usage: line_measure.py --fci FCI --hvcsim HVCSIM --module MODULE --waits WAITS.json
                       --tags TAGS.json --sim-readme sim/README.md --work DIR
                       [--fixed-runs N] [--reply-runs N] [--jobs NAME,...]
"""

import argparse
import json
import os
import signal
import re
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from simulated_calibrator import SimulatedCalibrator  # noqa: E402

CHARACTER_S = 10 / 9600  # start, 8 data and stop bits at 9600 baud
COMMAND_LIMIT_S = 1200  # four times the longest command, the 21-tag cycle with the fixed waits
TRACE_LINE = re.compile(r'^\S+ \S+ \S+ (>>|<<) "(?:[^"\\]|\\.)*"  ((?:[0-9A-F]{2} ?)+)$')
CALL_LINE = re.compile(r"^(\w+): (FCI_\w+)$")
PACINGS = ("fixed", "replies")


class Failure(Exception):
    pass


def reaction_times(readme):
    """The instrument's reaction time of each command, by its first three characters, from the
    command table of sim/README.md ("| `RE?` | ... | 10 ms | |")."""
    times = {}
    with open(readme, encoding="utf-8") as f:
        for line in f:
            cells = [cell.strip() for cell in line.split("|")]
            if len(cells) < 5 or not cells[3].endswith(" ms"):
                continue
            for command in re.findall(r"`([^`]+)`", cells[1]):
                times[command[:3]] = int(cells[3][:-3])
    if "MD=" not in times or "RE?" not in times:
        raise Failure("no command table with reaction times in " + readme)
    return times


def commands_sent(sent):
    """The command lines in the bytes a host sent, cut as the instrument cuts them: at a carriage
    return, except inside the quoted procedure of an MD= line."""
    lines, line, quoted = [], bytearray(), False
    for byte in sent:
        if not line and byte in b"\r\n\0":
            continue
        procedure = line.startswith(b"#MD=") or (len(line) >= 8 and line[:1] == b"*" and line[5:8] == b"MD=")
        if byte == 0x0D and not quoted:
            lines.append(bytes(line))
            line, quoted = bytearray(), False
            continue
        if byte == 0x22 and procedure:
            quoted = not quoted
        line.append(byte)
    return lines


def read_trace(path, reactions):
    """Bytes sent and received in a trace, and the reaction times of the commands sent."""
    sent, received = bytearray(), 0
    try:
        with open(path, encoding="ascii", errors="replace") as f:
            for line in f:
                match = TRACE_LINE.match(line.rstrip("\n"))
                if not match:
                    continue
                data = bytes.fromhex(match.group(2).replace(" ", ""))
                if match.group(1) == ">>":
                    sent += data
                else:
                    received += len(data)
    except FileNotFoundError:
        raise Failure("no serial trace was written to " + path)
    reaction_ms = 0
    unknown = set()
    for command in commands_sent(sent):
        body = command[1:] if command[:1] == b"#" else command[5:]
        key = body[:3].decode("ascii", "replace")
        if key in reactions:
            reaction_ms += reactions[key]
        else:
            unknown.add(key)
    return {"sent": len(sent), "received": received, "reaction_ms": reaction_ms, "unknown": sorted(unknown)}


def calibrator(args, pacing, folder):
    """A hive, records and a simulator on the paced line, for one pacing."""
    os.makedirs(folder)
    made = SimulatedCalibrator(folder, args.hvcsim, args.fci, module=args.module,
                               paced_by_replies=pacing == "replies", paced_line=True)
    made.env["FCI_RECORDS"] = os.path.join(folder, "records.sqlite")
    return made


def empty_memory(memory):
    for name in os.listdir(memory):
        os.remove(os.path.join(memory, name))


def timed(command, env, folder, name, accept):
    """Runs one command with its trace; its wall time, CPU time, peak memory and calls."""
    trace = os.path.join(folder, name + ".trace")
    out_path, err_path = os.path.join(folder, name + ".out"), os.path.join(folder, name + ".err")
    usage_path = os.path.join(folder, name + ".usage")
    with open(out_path, "w") as out, open(err_path, "w") as err:
        start = time.monotonic()
        # GNU time reads the command's peak: the peak wait4 gives this script for a child is never
        # below this Python process's own, which a forked child carries until it executes the
        # command. time's own few pages are all the command inherits.
        peak_path = os.path.join(folder, name + ".peak")
        process = subprocess.Popen(["/usr/bin/time", "-q", "-f", "%M", "-o", peak_path] + command,
                                   env=dict(env, FCI_TRACE=trace, FCI_USAGE_FILE=usage_path), stdout=out, stderr=err, start_new_session=True)
        # A command that hangs is ended, and the measurement with it.
        watchdog = threading.Timer(COMMAND_LIMIT_S, lambda: os.killpg(process.pid, signal.SIGKILL))
        watchdog.start()
        try:
            _, status, usage = os.wait4(process.pid, 0)
        finally:
            watchdog.cancel()
        wall = time.monotonic() - start
        process.returncode = os.waitstatus_to_exitcode(status)
    if wall >= COMMAND_LIMIT_S:
        raise Failure("%s did not end within %d s" % (" ".join(command), COMMAND_LIMIT_S))
    if process.returncode not in accept:
        with open(err_path) as f:
            raise Failure("%s exited %d: %s" % (" ".join(command), process.returncode, f.read().strip()[-2000:]))
    calls = []
    with open(err_path) as f:
        for line in f:
            match = CALL_LINE.match(line.strip())
            if match:
                call = match.group(1)
                calls.append(call + " at the end" if match.group(2) == "FCI_END_OF_UPLOAD" else call)
    with open(peak_path) as f:
        peak_kib = int(f.read().split()[-1])
    try:
        with open(usage_path) as f:
            own = json.load(f)
        own_cpu, own_peak_kib = float(own["user_s"]) + float(own["system_s"]), int(own["peak_kib"])
    except (OSError, ValueError, KeyError, TypeError) as problem:
        raise Failure("%s left no figures of its own process in %s (%s)" % (" ".join(command), usage_path, problem))
    return {"wall": wall, "cpu": own_cpu, "peak_kib": own_peak_kib, "cpu_all": usage.ru_utime + usage.ru_stime,
            "peak_kib_all": peak_kib, "trace": trace, "calls": calls}


def twenty_one_tags(examples, path):
    """The example tags, seven times over under new tag names and serial numbers."""
    with open(examples) as f:
        document = json.load(f)
    base = document["tags"]
    tags = []
    for copy in range(7):
        for tag in base:
            tag = json.loads(json.dumps(tag))
            prefix = tag["tag"].split("-")[0]
            tag["tag"] = "%s-%d" % (prefix, 101 + len(tags))
            tag["serial"] = "%s-%d" % (tag["serial"], copy + 1)
            tags.append(tag)
    document["tags"] = tags
    with open(path, "w") as f:
        json.dump(document, f, indent=1)
    return len(tags)


def seconds(value):
    return "%.3f s" % value if value < 10 else "%.1f s" % value


def ratio(a, b):
    return "%.3f" % (a / b) if b > 0 else "-"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    for option in ("--fci", "--hvcsim", "--module", "--waits", "--tags", "--sim-readme", "--work"):
        parser.add_argument(option, required=True)
    parser.add_argument("--fixed-runs", type=int, default=1)
    parser.add_argument("--reply-runs", type=int, default=3)
    parser.add_argument("--jobs", help="only these, comma-separated (id, download-3, download-21, upload-21, "
                        "cycle-21; upload-21 needs download-21 before it)")
    args = parser.parse_args()
    if args.fixed_runs < 1 or args.reply_runs < 1:
        raise Failure("every pacing needs at least one run")
    reactions = reaction_times(args.sim_readme)
    with open(args.waits) as f:
        waits_ms = json.load(f)
    os.makedirs(args.work, exist_ok=True)
    tags21 = os.path.join(args.work, "tags21.json")
    count = twenty_one_tags(args.tags, tags21)

    fci = args.fci
    jobs = [  # name, row, command, exit codes that mean done, what comes before each run
        ("id", "`fci id`", [fci, "id", "--verbose"], (0,), None),
        ("download-3", "`fci download`, 3 tags", [fci, "download", args.tags, "--verbose"], (0,), "empty"),
        ("download-21", "`fci download`, %d tags" % count, [fci, "download", tags21, "--verbose"], (0,), "empty"),
        # 3: everything was uploaded, and some device's verdict is FAIL (a result, not a failure).
        ("upload-21", "`fci upload`, %d tags (%d files)" % (count, 3 * count), None, (0, 3), "results"),
        ("cycle-21", "`fci demo`, the whole job with %d tags" % count, None, (0,), None),
    ]
    cycle_row = "%d-tag cycle: the download, then the upload after the field run" % count
    if args.jobs:
        chosen = args.jobs.split(",")
        if not set(chosen) <= {job[0] for job in jobs}:
            raise Failure("no such job among " + args.jobs)
        jobs = [job for job in jobs if job[0] in chosen]
    setups = {}
    results = {pacing: {job[0]: [] for job in jobs} for pacing in PACINGS}
    runs = {"fixed": args.fixed_runs, "replies": args.reply_runs}
    try:
        for pacing in PACINGS:
            setups[pacing] = calibrator(args, pacing, os.path.join(args.work, pacing))
        for name, _, command, accept, before in jobs:
            if name == "upload-21":
                # The memory the last 21-tag download left, run in the field.
                for setup in setups.values():
                    run = subprocess.run([args.hvcsim, "field-run", "--memory", setup.memory, "--tags", tags21],
                                         env=setup.env, capture_output=True, text=True, timeout=120)
                    if run.returncode != 0:
                        raise Failure("the field run failed: " + run.stderr.strip())
            for number in range(max(runs.values())):
                for pacing in PACINGS:
                    if number >= runs[pacing]:
                        continue
                    setup = setups[pacing]
                    label = "%s-%d" % (name, number + 1)
                    print("line_measure: %s, %s, run %d" % (name, pacing, number + 1), file=sys.stderr, flush=True)
                    if before == "empty":
                        empty_memory(setup.memory)
                    run_command = command
                    if name == "upload-21":
                        results_file = os.path.join(setup.folder, "results.json")
                        if not os.path.exists(results_file):
                            with open(results_file, "w") as f:
                                f.write("{}\n")
                        run_command = [fci, "upload", "--tags", tags21, "--json", results_file, "--force",
                                       "--verbose"]
                    if name == "cycle-21":
                        run_command = [fci, "demo", "--tags", tags21, "--pacing", pacing, "--keep",
                                       os.path.join(setup.folder, "demo-%d" % (number + 1))]
                    run = timed(run_command, setup.env, setup.folder, label, accept)
                    run.update(read_trace(run["trace"], reactions))
                    results[pacing][name].append(run)
    finally:
        for setup in setups.values():
            setup.stop()

    def median(pacing, name, key):
        return statistics.median(run[key] for run in results[pacing][name])

    print("| Command | fixed waits: real | sum of the fixed waits | ratio | reply-driven: real | physical limit "
          "| ratio | speed-up | bytes sent / received |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    unknown_calls, unknown_commands = set(), set()
    line_rows = {}  # name: fixed real, sum of the waits, reply-driven real, limit, sent, received

    def print_row(row, fixed_real, wait_s, reply_real, limit, sent, received):
        print("| %s | %s | %s | %s | %s | %s | %s | %s | %d / %d |" % (
            row, seconds(fixed_real), seconds(wait_s), ratio(fixed_real, wait_s), seconds(reply_real), seconds(limit),
            ratio(reply_real, limit), ratio(fixed_real, reply_real), sent, received))

    for name, row, *_ in jobs:
        fixed_run = results["fixed"][name][0]
        wait_s = 0.0
        for call in fixed_run["calls"]:
            if call in waits_ms:
                wait_s += waits_ms[call] / 1000
            else:
                unknown_calls.add(call)
        replies = results["replies"][name]
        limit = statistics.median((r["sent"] + r["received"]) * CHARACTER_S + r["reaction_ms"] / 1000 for r in replies)
        for run in replies + results["fixed"][name]:
            unknown_commands.update(run["unknown"])
        fixed_real, reply_real = median("fixed", name, "wall"), median("replies", name, "wall")
        line_rows[name] = (fixed_real, wait_s, reply_real, limit, replies[0]["sent"], replies[0]["received"])
        if name == "cycle-21":
            continue  # the demo does more than the line's work: its own table below
        print_row(row, *line_rows[name])
        if name == "upload-21" and "download-21" in line_rows:
            # The cycle on the line: the two commands' figures added up.
            print_row(cycle_row, *(a + b for a, b in zip(line_rows["download-21"], line_rows["upload-21"])))
    print()
    if "cycle-21" in line_rows:
        fixed_real, wait_s, reply_real, limit, sent, received = line_rows["cycle-21"]
        demo_row = next(job[1] for job in jobs if job[0] == "cycle-21")
        print("The whole demo does more than the line's work: it also registers the driver, starts its simulator,")
        print("runs the field run, keeps the records, writes the report and has Chromium print it (about 2 s). Its")
        print("real time beside the fixed waits and the line's limit of its own exchanges:")
        print()
        print("| Command | fixed waits: real | sum of the fixed waits | reply-driven: real | physical limit of its "
              "exchanges | beyond the limit |")
        print("|---|---:|---:|---:|---:|---:|")
        print("| %s | %s | %s | %s | %s | %s |" % (demo_row, seconds(fixed_real), seconds(wait_s), seconds(reply_real),
                                                seconds(limit), seconds(reply_real - limit)))
        print()
    print("| Command | pacing | fci: CPU time (user + system) | of the wall time | fci: peak resident memory "
          "| with the programs it ran: CPU time | of the wall time | peak resident memory |")
    print("|---|---|---:|---:|---:|---:|---:|---:|")
    for name, row, *_ in jobs:
        for pacing in PACINGS:
            wall = median(pacing, name, "wall")
            cells = []
            for cpu_key, peak_key in (("cpu", "peak_kib"), ("cpu_all", "peak_kib_all")):
                cpu = median(pacing, name, cpu_key)
                peak = max(run[peak_key] for run in results[pacing][name])
                cells.append("%.3f s | %.2f %% | %.1f MiB" % (cpu, 100 * cpu / wall, peak / 1024))
            print("| %s | %s | %s | %s |" % (row, "fixed waits" if pacing == "fixed" else "reply-driven", *cells))
    print()
    print("Runs: %d with the fixed waits, %d paced by the replies (the real times and CPU times are their "
          "medians, the peak the largest)." % (args.fixed_runs, args.reply_runs))
    if unknown_calls:
        print("Calls without a sum of fixed waits (counted as none): %s." % ", ".join(sorted(unknown_calls)))
    if unknown_commands:
        print("Commands without a stated reaction time (counted as none): %s." % ", ".join(sorted(unknown_commands)))


if __name__ == "__main__":
    try:
        main()
    # AssertionError: the calibrator could not be set up; OSError: a program or file is missing.
    except (Failure, AssertionError, OSError) as failure:
        print("line_measure: %s" % failure, file=sys.stderr)
        sys.exit(1)
