"""The Windows serial backend under faults: every fault of the simulator, cell by cell of the
fault matrix (tests/unit/driver/fault_matrix.md), against the module through the system's COM
runtime and a serial port of the Wine prefix that leads to hvcsim on a pty, on the real clock;
and a real unplug (hvcsim killed in the middle of a file) and back. The statuses must be the
table's, each method within the matrix's bound, a tag handed out as whole the very tag a sound
instrument gives.

Each cell runs in the tests' own host (fault_host.exe), on a driver object of its own: on a fresh
instrument holding one procedure with its two result files, Open, then the method. The cells run
side by side, each on a port of its own (COM1 to COM<SLOTS>), each port behind its own hvcsim
started afresh for the cell; one host process serves every cell of its port in turn (starting a
Windows program under Wine costs more than most cells).

Usage: wine_faults_test.py HVCSIM BUILD_DIR fixed|replies
The pacing is the driver's: the protocol's fixed waits, or waits that end with the replies.
FCI_WINE_FAULT_SLOTS sets how many cells run at once (default 7, at most 8: a port above them is
the one that is not there);
FCI_WINE_FAULT_ROWS=FAULT,FAULT runs only those rows of the table ("none" for the sound one),
for a look at a few.
"""
import concurrent.futures
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from wine_prefix import WinePrefixCase, stop

HVCSIM = os.path.abspath(sys.argv[1])
BUILD_DIR = os.path.abspath(sys.argv[2])
PACING = sys.argv[3]
MATRIX = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "unit", "driver", "fault_matrix.md")
SLOTS = max(1, min(8, int(os.environ.get("FCI_WINE_FAULT_SLOTS", "7"))))
INSTALL_DIR = "C:\\fci"
LONGEST_CALL_MS = 120000  # the matrix's bound: every retry of a silent or broken line
UNPLUGGED_UPLOAD_S = 60  # the unplug test's bound on an upload whose instrument died
MATRIX_CLOCK_S = 1710495000  # 15/03/2024 09:30 UTC

# With waits that end as the replies come, an instrument later than the fixed waits is read
# in time: its rows are the fixed waits' only (the pacing tests of the driver hold those).
PACED_BY_FIXED_WAITS_ONLY = ("slow",)
# And on a line that never falls silent (chatter) the listing read as it comes is whole, where
# the fixed waits read it among the chatter; the file that follows is not, in both. fci on
# Linux counts the same (fci count: FCI_FAILED paced by the fixed waits, 1 by the replies).
PACED_BY_REPLIES = {"chatter": {"GetTestResultsCount": "OK 1", "Upload": "OK / FAILED, END_OF_UPLOAD"}}


def matrix_rows():
    """(fault, {column: cell}) for every row of the kept table; fault "" for the sound row."""
    with open(MATRIX) as f:
        lines = [line.rstrip("\n") for line in f if line.startswith("|")]
    columns = [c.strip() for c in lines[0].strip("|").split("|")]
    rows = []
    for line in lines[2:]:
        cells = [c.strip() for c in line.strip("|").split("|")]
        fault = cells[0].strip("`") if cells[0] != "none" else ""
        rows.append((fault, dict(zip(columns[1:], cells[1:]))))
    return columns[1:], rows


def read_lines(path):
    with open(path, errors="replace") as f:
        return f.read().splitlines()


# Under load Wine now and then fails to start a program at all: the host never ran, nothing went
# over the line, and it is started again, this many times at most.
STARTS = 3


def wine_did_not_start(output):
    return "ShellExecuteEx failed" in output


class Slot:
    """One serial port of the prefix, the hvcsim behind it and the host that runs its cells."""

    def __init__(self, number, top):
        self.number = number
        self.link = os.path.join(top, f"tty{number}")
        self.memory = os.path.join(top, f"memory{number}")
        self.output = os.path.join(top, f"host{number}.txt")
        self.host = None


class CellsHost:
    """fault_host.exe cells on one slot's port: a cell a line in, its lines and "end" out. Its
    output goes through a file, since the services a Wine program starts would hold a pipe."""

    def __init__(self, env, slot, sound):
        self.slot = slot
        self.env = env
        self.sound = sound
        self.process = None
        self.taken = ""  # the output read so far, for the failure's message
        self.read = 0  # bytes of the output read so far

    def start(self):
        for _ in range(STARTS):
            with open(self.slot.output, "w") as out:
                self.process = subprocess.Popen(["wine", INSTALL_DIR + "\\fault_host.exe", "cells",
                                                 str(self.slot.number), self.sound], env=self.env,
                                                stdin=subprocess.PIPE, stdout=out, stderr=subprocess.STDOUT, text=True)
            self.taken = ""
            self.read = 0
            lines = self.lines_until("ready", 180)
            if lines is not None:
                return
            self.stop()
            if not wine_did_not_start(self.taken):
                break
        raise RuntimeError(f"fault_host cells {self.slot.number} did not start:\n{self.taken}")

    def lines_until(self, last, limit_s):
        """The host's lines up to the line `last` (left out), or None when it ended or the
        limit passed before that line."""
        deadline = time.monotonic() + limit_s
        lines = []
        while True:
            ended = self.process.poll() is not None
            with open(self.slot.output, "rb") as f:
                f.seek(self.read)
                data = f.read()
            complete = data[:data.rfind(b"\n") + 1]
            self.read += len(complete)
            text = complete.decode(errors="replace")
            self.taken += text
            for line in text.splitlines():
                if line == last:
                    return lines
                lines.append(line)
            if ended:
                self.taken += data[len(complete):].decode(errors="replace")
                return None
            if time.monotonic() > deadline:
                return None
            time.sleep(0.02)

    def cell(self, method, timeout=600):
        self.process.stdin.write(method + "\n")
        self.process.stdin.flush()
        lines = self.lines_until("end", timeout)
        if lines is None:
            raise RuntimeError(f"fault_host cells {self.slot.number}: no end of the cell {method}\n{self.taken}")
        return lines

    def stop(self):
        if self.process is None:
            return
        try:
            self.process.stdin.close()
        except OSError:
            pass
        try:
            self.process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(timeout=10)
        self.process = None


class WineFaults(WinePrefixCase, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.make_prefix()
        cls.install(BUILD_DIR, "fci")
        shutil.copy(os.path.join(BUILD_DIR, "bin", "fault_host.exe"), os.path.join(cls.prefix, "drive_c", "fci"))
        registration = cls.wine("wine", "regsvr32", "/s", INSTALL_DIR + "\\HVC740.DLL")
        if registration.returncode != 0:
            raise RuntimeError("regsvr32 failed: " + registration.stderr)
        paced = cls.wine("wine", INSTALL_DIR + "\\fci.exe", "settings", "set", "ReplyDriven",
                         "1" if PACING == "replies" else "0")
        if paced.returncode != 0:
            raise RuntimeError("fci settings set ReplyDriven failed: " + paced.stderr)
        cls.slots = [Slot(n, cls.top) for n in range(1, SLOTS + 1)]
        cls.map_ports()
        cls.sound = os.path.join(cls.top, "sound")
        cls.sound_tag = os.path.join(cls.prefix, "drive_c", "fci", "sound.txt")
        cls.make_sound_memory()

    @classmethod
    def map_ports(cls):
        # Each port of the prefix leads to the link its hvcsim makes (the same path for every
        # hvcsim of the slot), named in HKLM\Software\Wine\Ports so that the server, when it
        # starts, keeps the links as they are.
        for slot in cls.slots:
            cls.wine("wine", "reg", "add", "HKLM\\Software\\Wine\\Ports", "/v", f"COM{slot.number}", "/d", slot.link,
                     "/f")
        cls.wine("wineserver", "-k")
        cls.wine("wineserver", "-w")
        cls.start_wine_server()
        # The first program starts the prefix's services, which give the serial devices of this
        # machine the ports not named; the links are set after that.
        cls.wine("wine", "reg", "query", "HKLM\\Software\\Wine\\Ports")
        dosdevices = os.path.join(cls.prefix, "dosdevices")
        for slot in cls.slots:
            com = os.path.join(dosdevices, f"com{slot.number}")
            if os.path.lexists(com):
                os.remove(com)
            os.symlink(slot.link, com)
        # A port the services know nothing of, leading to a device that is not there (a port
        # they know of whose device went away opens as something that is no serial port).
        free = [n for n in range(9, SLOTS, -1) if not os.path.lexists(os.path.join(dosdevices, f"com{n}"))]
        cls.missing = free[0] if free else None
        if cls.missing is not None:
            cls.missing_port(cls.missing)

    @classmethod
    def start_hvcsim(cls, slot, *options):
        simulator = subprocess.Popen([HVCSIM, "--link", slot.link, "--memory", slot.memory, *options],
                                     stdout=subprocess.PIPE, text=True, env=cls.env)
        ready = simulator.stdout.readline()
        if not ready.startswith("ready"):
            stop(simulator)
            raise RuntimeError(f"hvcsim {' '.join(options)} did not start: {ready}")
        return simulator

    @classmethod
    def host(cls, *arguments, timeout=600):
        for _ in range(STARTS):
            run = cls.wine("wine", INSTALL_DIR + "\\fault_host.exe", *arguments, timeout=timeout)
            if not (run.returncode != 0 and wine_did_not_start(run.stdout + run.stderr)):
                break
        if run.returncode != 0:
            raise RuntimeError(f"fault_host {' '.join(arguments)}: exit {run.returncode}\n{run.stdout}{run.stderr}")
        return run.stdout.splitlines()

    @classmethod
    def make_sound_memory(cls):
        """The memory of the matrix's fresh instrument: the procedure PT-101 stored by a sound
        download, its two result files from the technician's field run; and the tag a sound
        upload gives."""
        slot = cls.slots[0]
        os.makedirs(slot.memory, exist_ok=True)
        simulator = cls.start_hvcsim(slot)
        try:
            stored = cls.host("store", "1", "5")
            if stored != ["Open OK", "DownloadTag OK", "Close OK"]:
                raise RuntimeError("the sound download failed: " + " / ".join(stored))
            field_run = subprocess.run([HVCSIM, "field-run", "--memory", slot.memory], capture_output=True, text=True)
            if field_run.returncode != 0:
                raise RuntimeError("hvcsim field-run failed: " + field_run.stderr)
            uploaded = cls.host("upload", "1", INSTALL_DIR + "\\sound.txt")
            if "tag OK 5" not in uploaded or not os.path.exists(cls.sound_tag):
                raise RuntimeError("the sound upload failed: " + " / ".join(uploaded))
        finally:
            stop(simulator)
        # The listing shows each file's time: that of the matrix's instrument, whose clock
        # starts at 15/03/2024 09:30 (a row of the table spoils the listing there).
        for name in os.listdir(slot.memory):
            os.utime(os.path.join(slot.memory, name), (MATRIX_CLOCK_S, MATRIX_CLOCK_S))
        shutil.copytree(slot.memory, cls.sound)

    def run_cell(self, slot, fault, method):
        """One cell on a fresh instrument behind the slot's port: (Open text, method text, ms)."""
        shutil.rmtree(slot.memory, ignore_errors=True)
        shutil.copytree(self.sound, slot.memory)
        simulator = self.start_hvcsim(slot, *(["--fault", fault] if fault else []))
        began = time.monotonic()
        try:
            if slot.host is None:
                slot.host = CellsHost(self.env, slot, INSTALL_DIR + "\\sound.txt")
                slot.host.start()
            lines = slot.host.cell(method)
        finally:
            stop(simulator)
        if os.environ.get("FCI_WINE_FAULT_TIMES"):
            print(f"cell {fault or 'none'} / {method}: {time.monotonic() - began:.1f} s {lines}", flush=True)
        found = dict(line.split(" ", 1) for line in lines if " " in line)
        return found.get("Open"), found.get(method), int(found.get("took", "-1"))

    def test_every_fault_against_every_method(self):
        columns, rows = matrix_rows()
        if os.environ.get("FCI_WINE_FAULT_ROWS"):
            chosen = os.environ["FCI_WINE_FAULT_ROWS"].split(",")
            rows = [(fault, expected) for fault, expected in rows if (fault or "none") in chosen]
        methods = columns[1:]
        if PACING == "replies":
            rows = [(fault, dict(expected, **PACED_BY_REPLIES.get(fault, {}))) for fault, expected in rows]
        cells = [(fault, expected, method) for fault, expected in rows for method in methods
                 if not (PACING == "replies" and fault.split("=")[0] in PACED_BY_FIXED_WAITS_ONLY)]
        skipped = {fault for fault, _ in rows if fault.split("=")[0] in PACED_BY_FIXED_WAITS_ONLY}
        if PACING == "replies":
            print(f"faults: not run paced by the replies (an instrument later than the fixed waits is read in time "
                  f"there): {', '.join(sorted(skipped))}", flush=True)
        free = list(self.slots)
        started = time.monotonic()

        def run(cell):
            slot = free.pop()
            try:
                return cell, self.run_cell(slot, cell[0], cell[2])
            finally:
                free.append(slot)

        def end_hosts():
            for slot in self.slots:
                if slot.host is not None:
                    slot.host.stop()
                    slot.host = None

        self.addCleanup(end_hosts)
        mismatches = []
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(self.slots)) as pool:
            for (fault, expected, method), (opened, outcome, took) in pool.map(run, cells):
                name = f"{fault or 'none'} / {method}"
                if opened != expected["Open"]:
                    mismatches.append(f"{name}: Open {opened!r}, the table {expected['Open']!r}")
                if outcome != expected[method]:
                    mismatches.append(f"{name}: {outcome!r}, the table {expected[method]!r}")
                if not 0 <= took <= LONGEST_CALL_MS:
                    mismatches.append(f"{name}: took {took} ms, beyond {LONGEST_CALL_MS}")
        print(f"faults: {len(cells)} cells paced by {PACING} in {time.monotonic() - started:.0f} s, "
              f"{len(self.slots)} at a time", flush=True)
        self.assertEqual(mismatches, [], "\n" + "\n".join(mismatches))

    def test_real_unplug_in_the_middle_of_a_file_then_back(self):
        # A long result file, so that the kill lands inside its transfer: the trace of the
        # module's port shows the file request, then its first line coming back.
        slot = self.slots[0]
        shutil.rmtree(slot.memory, ignore_errors=True)
        os.makedirs(slot.memory)
        simulator = self.start_hvcsim(slot)
        try:
            self.assertEqual(self.host("store", "1", "21"), ["Open OK", "DownloadTag OK", "Close OK"])
            field_run = subprocess.run([HVCSIM, "field-run", "--memory", slot.memory], capture_output=True, text=True)
            self.assertEqual(field_run.returncode, 0, field_run.stderr)
            trace = os.path.join(self.top, "unplug-trace.txt")
            output = os.path.join(self.top, "unplug-host.txt")
            env = dict(self.env, FCI_TRACE="Z:" + trace.replace("/", "\\"))
            with open(output, "w") as out:
                upload = subprocess.Popen(["wine", INSTALL_DIR + "\\fault_host.exe", "upload", "1"], env=env,
                                          stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
            try:
                self.assertTrue(self.wait_for_file_transfer(trace), "no file transfer began")
                simulator.send_signal(signal.SIGKILL)
                simulator.wait(timeout=10)
                upload.wait(timeout=300)
            finally:
                if upload.poll() is None:
                    upload.kill()
                    upload.wait(timeout=10)
            cut = read_lines(output)
            self.assertIn("Open OK", cut)
            self.assertIn("StartUploading OK", cut, "the listing came before the kill")
            self.assertFalse([line for line in cut if line.startswith("tag OK")],
                             "a tag handed out from a transfer that was cut:\n" + "\n".join(cut))
            took = [int(line.split()[1]) for line in cut if line.startswith("took ")]
            self.assertTrue(took and took[0] < UNPLUGGED_UPLOAD_S * 1000, "\n".join(cut))
            self.assertIn("Close OK", cut)
            # Back on the same link: a new session, and the upload whole.
            simulator = self.start_hvcsim(slot)
            whole = self.host("upload", "1")
            self.assertEqual([line for line in whole if line.startswith("tag ")], ["tag OK 21"], "\n".join(whole))
            self.assertIn("reached end yes", whole)
        finally:
            stop(simulator)

    def test_fci_says_why_no_session_opened(self):
        # fci.exe learns from the module why its port did not open and what came back on it,
        # and says what fci says on Linux (where the port is its own device, without "leads to").
        if PACING != "fixed":
            self.skipTest("the explanations do not depend on the pacing: run with the fixed waits")
        if self.missing is None:
            self.skipTest("every port of the prefix leads to a device: none is left to be missing")
        slot = self.slots[0]
        com = f"COM{self.missing}"
        cases = [  # hvcsim options (None: no simulator, the missing port), exit code, on stdout, on stderr
            (None, 4, None, [f"fci: no session on {com}: the serial device {com} is not there",
                             f"fci: {com}: Serial port {com} is not there"]),
            (["--fault", "silent"], 4, None, ["fci: no session on COM1: ",
                                              "COM1 opened, but nothing at all came back from an instrument",
                                              "check in the Device Manager that COM1 is the calibrator's port"]),
            (["--model", "XY100"], 4, None, ['COM1 opened; the instrument there reports the model "XY100", which '
                                             "this driver does not take"]),
            (["--firmware", "V2.02.04"], 4, "open: FCI_REVISION_ERROR",
             ["firmware V2.02.04 is older than V2.02.05"]),
            ([], 0, "model: HVC740", []),
        ]
        for options, status, out, said in cases:
            with self.subTest(options=options):
                simulator = self.start_hvcsim(slot, *options) if options is not None else None
                try:
                    port = "1" if options is not None else str(self.missing)
                    run = self.wine("wine", INSTALL_DIR + "\\fci.exe", "id", "--verbose", "--port", port)
                finally:
                    if simulator is not None:
                        stop(simulator)
                self.assertEqual(run.returncode, status, run.stdout + run.stderr)
                if out is not None:
                    self.assertIn(out, run.stdout)
                for words in said:
                    self.assertIn(words, run.stderr)
                self.assertNotIn("cannot tell", run.stderr)
                self.assertNotIn("fci doctor", run.stderr)

    @staticmethod
    def wait_for_file_transfer(trace, limit_s=120):
        """Whether, within the limit, the trace shows a file request and then a line received."""
        deadline = time.monotonic() + limit_s
        while time.monotonic() < deadline:
            if os.path.exists(trace):
                text = read_lines(trace)
                asked = [i for i, line in enumerate(text) if ">>" in line and "#MU=" in line]
                if asked and any("<<" in line for line in text[asked[0] + 1:]):
                    return True
            time.sleep(0.05)
        return False


if __name__ == "__main__":
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(WineFaults)
    expected = suite.countTestCases()
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    failed = len({id(getattr(t, "test_case", t)) for t, _ in result.failures + result.errors})
    passed = result.testsRun - failed if result.testsRun else 0
    print(f"wine faults ({os.path.basename(BUILD_DIR)}, {PACING}): {passed} passed, {expected - passed} failed")
    sys.exit(0 if result.wasSuccessful() and passed == expected else 1)
