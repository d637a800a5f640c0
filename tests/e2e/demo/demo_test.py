"""fci demo end to end: the programs as built, the example tags, real time. An upload that misses
a result is played by a copy of fci whose hvcsim cuts a result file after the field run.

Usage: demo_test.py FCI TAGS_FILE
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

FCI = sys.argv[1]
TAGS_FILE = sys.argv[2]


# Runs the real hvcsim; after a field run, cuts the as-found file of FT-201 in its header, as a
# transfer that broke off would have left it.
CUTTING_SIMULATOR = """#!/usr/bin/python3
import os, subprocess, sys
REAL = %r
if sys.argv[1:2] != ["field-run"]:
    os.execv(REAL, [REAL] + sys.argv[1:])
status = subprocess.call([REAL] + sys.argv[1:])
path = os.path.join(sys.argv[sys.argv.index("--memory") + 1], "FT-201.1")
with open(path, "rb") as f:
    text = f.read()
with open(path, "wb") as f:
    f.write(text[:len(text) // 3])
sys.exit(status)
"""


def simulators_using(folder):
    """Process ids of programs still running whose command line names the folder."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                words = f.read().split(b"\0")
        except OSError:
            continue
        if any(folder.encode() in w for w in words) and any(w.endswith(b"hvcsim") for w in words):
            found.append(int(pid))
    return found


class Demo(unittest.TestCase):
    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="fci-e2e-demo-")
        self.home = os.path.join(self.top, "home")
        os.mkdir(self.home)
        self.work = os.path.join(self.top, "work")
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("FCI_")}
        self.env.update(HOME=self.home, XDG_DATA_HOME=os.path.join(self.home, "xdg"))

    def tearDown(self):
        shutil.rmtree(self.top, ignore_errors=True)

    def demo(self, *arguments, program=FCI):
        return subprocess.run([program, "demo", "--keep", self.work, *arguments], env=self.env,
                              capture_output=True, text=True, timeout=500)

    def fci_with_cutting_simulator(self):
        """fci in a folder of its own, beside the driver module and a simulator that cuts a
        result file after the field run (fci finds both beside itself)."""
        built = os.path.dirname(os.path.realpath(FCI))
        folder = os.path.join(self.top, "bin")
        os.mkdir(folder)
        program = os.path.join(folder, "fci")
        try:
            os.link(os.path.realpath(FCI), program)
        except OSError:
            shutil.copy2(FCI, program)
        # fci loads the module and its platform library from beside itself, as once installed.
        for library in ("hvc740.so", "libfciplatform.so"):
            os.symlink(os.path.join(built, library), os.path.join(folder, library))
        simulator = os.path.join(folder, "hvcsim")
        with open(simulator, "w") as f:
            f.write(CUTTING_SIMULATOR % os.path.join(built, "hvcsim"))
        os.chmod(simulator, 0o755)
        return program

    def assert_simulator_gone_and_home_untouched(self):
        self.assertFalse(os.path.lexists(os.path.join(self.work, "com1")), "the simulator's link is left")
        self.assertEqual(simulators_using(self.work), [])
        leftovers = [os.path.join(d, f) for d, _, files in os.walk(self.home) for f in files]
        self.assertEqual(leftovers, [], "something was written under HOME")

    def test_whole_job_on_the_simulator(self):
        # A port named in the environment wins over the hive: the demo must still reach its
        # own simulator, never this device.
        self.env["FCI_COM1"] = "/nonexistent/tty"
        # Paced by the replies, which is all this test needs of the line; the upload that misses a
        # result below runs with the default fixed waits.
        run = self.demo("--seed", "24", "--pacing", "replies")
        report = f"stdout:\n{run.stdout}\nstderr:\n{run.stderr}"
        self.assertEqual(run.returncode, 0, report)
        self.assertIn("== pace the exchanges by the instrument's replies", run.stdout)
        # The README's example: PT-101 is found out of its limit, adjusted, and within it as left.
        self.assertIn("  PT-101: ADJUSTED: as found FAIL (worst error -0.519 % of span), as left PASS", run.stdout)
        self.assert_simulator_gone_and_home_untouched()

        with open(TAGS_FILE) as f:
            definitions = json.load(f)["tags"]
        downloaded = {t["tag"]: len(t["test"]["points"]) for t in definitions}
        serials = {t["tag"]: t["serial"] for t in definitions}
        with open(os.path.join(self.work, "results.json")) as f:
            results = json.load(f)
        # Counted as fci upload counts: every result listed came back whole.
        self.assertEqual(results["schema"], 1)
        self.assertEqual((results["complete"], results["results_listed"], results["results_whole"],
                          results["problems"]), (True, len(downloaded), len(downloaded), []))
        uploaded = results["tags"]
        self.assertEqual(sorted(t["tag"] for t in uploaded), sorted(downloaded))
        for tag in uploaded:
            with self.subTest(tag=tag["tag"]):
                self.assertEqual(tag["status"], "FCI_OK")
                # The technician read the serial number off the device the tags file describes.
                self.assertEqual(tag["serial"], serials[tag["tag"]])
                for record in ("as_found", "as_left"):
                    points = tag[record]["points"]
                    self.assertEqual(len(points), downloaded[tag["tag"]], record)
                    self.assertTrue(all(isinstance(p["output"], float) for p in points), record)

        memory = sorted(os.listdir(os.path.join(self.work, "memory")))
        self.assertEqual(memory, sorted(n + s for n in downloaded for s in ("", ".1", ".2")))
        for step in ("Open", "StartDownloading", "StartUploading", "FinishUploading", "Close"):
            self.assertIn(step + ": FCI_OK", run.stderr)
        self.assertIn("results:           " + os.path.join(self.work, "results.json"), run.stdout)
        self.assertIn("instrument memory: " + os.path.join(self.work, "memory"), run.stdout)

        # Recorded in the demo's own records, and it ends with the history of the first device,
        # which fci history reads back from them.
        records = os.path.join(self.work, "records.sqlite")
        self.assertIn("recorded %d calibrations in %s" % (len(downloaded), records), run.stdout)
        first = json.load(open(TAGS_FILE))["tags"][0]["tag"]
        history = run.stdout[run.stdout.index("history of %s in the records:" % first):]
        self.assertRegex(history, r"\n\d{4}-\d\d-\d\d \d\d:\d\d +[-+]\d+\.\d{3} % +[-+]\d+\.\d{3} % +(PASS|FAIL|ADJUSTED) ")
        read_back = subprocess.run([FCI, "--records", records, "history", first, "--json"], env=self.env,
                                   capture_output=True, text=True, timeout=60)
        self.assertEqual(read_back.returncode, 0, read_back.stderr)
        self.assertEqual(len(json.loads(read_back.stdout)["calibrations"]), 1)

    def test_a_failed_step_stops_the_simulator_and_says_what_failed(self):
        os.makedirs(self.work)
        tags = os.path.join(self.top, "bad.json")
        with open(TAGS_FILE) as f:
            tag = json.load(f)["tags"][0]
        tag["input"]["units"] = 9999  # no unit the instrument knows
        with open(tags, "w") as f:
            json.dump({"tags": [tag]}, f)
        run = self.demo("--tags", tags)
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        self.assertIn("FAILED: the download did not store every tag", run.stderr)
        self.assertIn("simulator stopped", run.stdout)
        self.assert_simulator_gone_and_home_untouched()

    def test_an_upload_that_misses_a_result_fails_the_demo_and_says_so(self):
        run = self.demo("--seed", "7", program=self.fci_with_cutting_simulator())
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        self.assertNotIn("pace the exchanges", run.stdout)  # the fixed waits, as by default
        self.assertIn("FAILED: the upload is incomplete: 2 of 3 results read whole", run.stderr)
        self.assertIn("was not read whole", run.stderr)
        self.assertIn("fci demo: FAILED", run.stdout)
        self.assert_simulator_gone_and_home_untouched()

        with open(os.path.join(self.work, "results.json")) as f:
            results = json.load(f)
        self.assertEqual((results["complete"], results["results_listed"], results["results_whole"]), (False, 3, 2))
        self.assertTrue(results["problems"])
        whole = [t["tag"] for t in results["tags"] if t["status"] == "FCI_OK"]
        self.assertEqual(sorted(whole), ["PG-301", "PT-101"])
        with open(os.path.join(self.work, "report.html")) as f:
            report = f.read()
        self.assertEqual(report.count("Incomplete upload: 2 of 3 results read whole."),
                         report.count('<section class="sheet"'))

    def test_a_folder_in_use_is_refused_before_anything_starts(self):
        os.makedirs(self.work)
        mine = os.path.join(self.work, "mine.txt")
        with open(mine, "w") as f:
            f.write("keep me")
        run = self.demo()
        self.assertEqual(run.returncode, 1)
        self.assertIn("is not empty", run.stderr)
        self.assertEqual(os.listdir(self.work), ["mine.txt"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
