"""The register of reference standards through fci: `fci standards add` refuses what cannot be
an entry, `fci standards` lists what it took; an upload measured with a calibrator past due and a
pressure module not in the register says so on standard error and in its JSON, and the
certificate printed from it names both standards with what the register holds of them, the
device (make, model, range from the tags file) and the procedure as downloaded. On hvcsim, the
programs as built.

Usage: standards_test.py FCI HVCSIM TAGS_FILE ARTIFACT_DIR (the tags of the source tree's examples/)
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

FCI, HVCSIM, TAGS = sys.argv[1:4]
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(TAGS))), "tests", "support"))
from simulated_calibrator import SimulatedCalibrator  # noqa: E402


def pdf_texts(path):
    run = subprocess.run(["pdftotext", "-enc", "UTF-8", path, "-"], capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    pages = [" ".join(page.split()) for page in run.stdout.split("\f")]
    return [page for page in pages if page]


class Standards(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.top = tempfile.mkdtemp(prefix="fci-e2e-standards-")
        cls.calibrator = SimulatedCalibrator(cls.top, HVCSIM, FCI)
        cls.serial = json.loads(cls.calibrator.run_fci("id", "--json"))["serial"]

    @classmethod
    def tearDownClass(cls):
        cls.calibrator.stop()
        shutil.rmtree(cls.top, ignore_errors=True)

    def fci(self, *arguments):
        return subprocess.run([FCI, *arguments], env=self.calibrator.env, capture_output=True, text=True,
                              timeout=300)

    def add(self, serial, calibrated, due, certificate, *more):
        return self.fci("standards", "add", serial, "--kind", "calibrator", "--calibrated", calibrated, "--due", due,
                        "--certificate", certificate, *more)

    def test_1_the_register_takes_entries_and_refuses_what_cannot_be_one(self):
        empty = self.fci("standards")
        self.assertEqual(empty.returncode, 0, empty.stderr)
        self.assertIn("no reference standard is registered", empty.stdout)

        # The simulated calibrator, calibrated long ago and past due since 2025-12-31.
        run = self.add(self.serial, "2025-01-02", "2025-12-31", "C-0001", "--uncertainty", "0.03 %")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("registered %s (calibrator): calibrated 2025-01-02, due 2025-12-31, certificate C-0001" %
                      self.serial, run.stdout)
        self.assertIn("past due today", run.stdout)

        refused = [
            # arguments, exit code, what standard error says
            ((self.serial, "2025-01-02", "2026-01-02", "C-0002"), 1, "already holds a calibration of %s on 2025-01-02"
             % self.serial),
            ((self.serial, "2025-03-01", "2026-03-01", "C-0001"), 1, "with certificate C-0001"),
            (("X-1", "2025-02-30", "2026-01-01", "C-1"), 1, '"2025-02-30" is not a date (2026-12-22)'),
            (("X-1", "2025-06-01", "2025-05-01", "C-1"), 1, "the due date 2025-05-01 is not after the calibration"),
            (("X-1", "2099-06-01", "2100-05-01", "C-1"), 1, "is after today"),
        ]
        for arguments, code, said in refused:
            with self.subTest(arguments=arguments):
                run = self.add(*arguments)
                self.assertEqual(run.returncode, code, run.stdout + run.stderr)
                self.assertIn("fci: the standard %s was not registered: " % arguments[0], run.stderr)
                self.assertIn(said, run.stderr)
        usage = self.fci("standards", "add", "X-1", "--calibrated", "2025-01-02", "--due", "2026-01-02",
                         "--certificate", "C-1")
        self.assertEqual(usage.returncode, 2, "--kind is required")

        listed = json.loads(self.fci("standards", "--json").stdout)
        self.assertEqual([(s["serial"], s["certificate"], s["past_due"], s["uncertainty_pct_span"])
                          for s in listed["standards"]], [(self.serial, "C-0001", True, 0.03)])
        text = self.fci("standards").stdout
        self.assertIn("PAST DUE", text)
        self.assertIn("0.03 %", text)

    def test_2_an_upload_warns_of_standards_past_due_or_missing_and_the_certificate_says_so(self):
        self.calibrator.run_fci("download", TAGS)
        self.calibrator.field_run(seed=9)
        results = os.path.join(self.top, "results.json")
        upload = self.fci("upload", "--tags", TAGS, "--json", results)
        self.assertIn(upload.returncode, (0, 3), upload.stdout + upload.stderr)
        with open(results) as f:
            document = json.load(f)
        warnings = [line for line in upload.stderr.splitlines() if line.startswith("fci: warning: ")]
        for tag in document["tags"]:
            with self.subTest(tag=tag["tag"]):
                calibrator, module = tag["standards"]
                self.assertEqual((calibrator["role"], calibrator["serial"]), ("calibrator", self.serial))
                self.assertEqual(calibrator["register"]["certificate"], "C-0001")
                past_due = "past due on the test date %04d-%02d-%02d: its calibration was due on 2025-12-31" % (
                    tag["as_found"]["test_date"]["year"], tag["as_found"]["test_date"]["month"],
                    tag["as_found"]["test_date"]["day"])
                self.assertEqual(calibrator["warnings"], [past_due])
                self.assertIn("fci: warning: %s: calibrator %s: %s" % (tag["tag"], self.serial, past_due), warnings)
                self.assertEqual(module["role"], "pressure module")
                self.assertIsNone(module["register"])
                self.assertEqual(module["warnings"], ["not in the register of reference standards"])
                self.assertIn("fci: warning: %s: pressure module %s: not in the register of reference standards"
                              % (tag["tag"], module["serial"]), warnings)
                # The pressure module states no uncertainty: none is evaluated.
                self.assertIsNone(tag["decision_rule"]["uncertainty_pct_span"])
                self.assertEqual(tag["method"]["source"], "download")
        of_standards = [w for w in warnings if ": calibrator " in w or ": pressure module " in w]
        self.assertEqual(len(of_standards), 2 * len(document["tags"]), upload.stderr)

        pdf = os.path.join(self.top, "report.pdf")
        report = self.fci("report", results, "--html", os.path.join(self.top, "report.html"), "--pdf", pdf)
        self.assertEqual(report.returncode, 0, report.stdout + report.stderr)
        pages = pdf_texts(pdf)
        pt = next(t for t in pages if "Tag PT-101 · Page 1 of" in t)
        module = next(t for t in document["tags"] if t["tag"] == "PT-101")["standards"][1]["serial"]
        for part in ("Make Rosemount", "Model 3051TG", "Range 0 to 100 psi",
                     "Procedure as downloaded",
                     "%s 2025-01-02 2025-12-31 C-0001" % self.serial, "0.03 %",
                     "calibrator %s: past due on the test date" % self.serial,
                     "%s not in the register of reference standards" % module,
                     "Measurement uncertainty not evaluated."):
            self.assertIn(part, pt)

        # Judged again with the tags file's limits, the certificate keeps what the upload found.
        again = os.path.join(self.top, "again.html")
        report = self.fci("report", results, "--tags", TAGS, "--html", again)
        self.assertEqual(report.returncode, 0, report.stdout + report.stderr)
        with open(again) as f:
            page = f.read()
        for part in ("calibrator %s: past due on the test date" % self.serial, "as downloaded",
                     "the records have %s for this device" % next(t for t in document["tags"]
                                                                 if t["tag"] == "PT-101")["recorded_serial"]):
            self.assertIn(part, page)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
