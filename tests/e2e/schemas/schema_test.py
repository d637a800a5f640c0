"""Every document fci --json prints, when the command succeeds and when it fails, holds to its
JSON Schema (draft 2020-12) in schemas/; a failure's error says the exit code and its meaning
and carries the lines fci wrote on standard error. The tags file has a schema too.

Usage: schema_test.py FCI HVCSIM SOURCE_DIR
"""
import copy
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import jsonschema

FCI, HVCSIM, SOURCE = sys.argv[1:4]
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
from simulated_calibrator import SimulatedCalibrator  # noqa: E402

EXAMPLE_TAGS = os.path.join(SOURCE, "examples", "tags.json")
SCHEMAS = {}
for path in glob.glob(os.path.join(SOURCE, "schemas", "*.schema.json")):
    with open(path) as f:
        schema = json.load(f)
    SCHEMAS[os.path.basename(path)] = schema


def validator(name):
    schema = SCHEMAS[name]
    jsonschema.Draft202012Validator.check_schema(schema)
    store = {s["$id"]: s for s in SCHEMAS.values()}
    resolver = jsonschema.RefResolver(schema["$id"], schema, store=store)
    return jsonschema.Draft202012Validator(schema, resolver=resolver)


class Documents(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.top = tempfile.mkdtemp(prefix="fci-e2e-schemas-")
        cls.calibrator = SimulatedCalibrator(cls.top, HVCSIM, FCI)
        cls.env = cls.calibrator.env
        with open(EXAMPLE_TAGS) as f:
            cls.tags = json.load(f)
        bad = copy.deepcopy(cls.tags["tags"][0])
        bad["tag"] = "PT-9"
        bad["input"]["units"] = 9999  # a unit the instrument does not know
        cls.bad_tags = os.path.join(cls.top, "bad.json")
        with open(cls.bad_tags, "w") as f:
            json.dump({"tags": [bad]}, f)

    @classmethod
    def tearDownClass(cls):
        cls.calibrator.stop()
        shutil.rmtree(cls.top, ignore_errors=True)

    def fci(self, *arguments, env=None):
        run = subprocess.run([FCI, *arguments], env=env or self.env, capture_output=True, text=True, timeout=120)
        return run.returncode, run.stdout, run.stderr

    def assert_document(self, schema, arguments, exit_code, env=None):
        """Runs fci, checks its exit code and its standard output against `schema`; returns the
        document. A failure's error must match what fci said and how it ended."""
        code, out, err = self.fci(*arguments, env=env)
        self.assertEqual(code, exit_code, "fci %s\n%s%s" % (" ".join(arguments), out, err))
        document = json.loads(out)
        validator(schema).validate(document)
        error = document if document.get("kind") == "fci.error" else document.get("error")
        if exit_code == 0:
            self.assertIsNone(error)
            return document
        self.assertIsNotNone(error, out)
        validator("error.schema.json").validate(error)
        self.assertEqual(error["exit_code"], exit_code)
        self.assertEqual(error["command"], arguments[0])
        said = [line[len("fci: "):] for line in err.splitlines() if line.startswith("fci: ")]
        self.assertEqual(error["messages"], said)
        self.assertTrue(error["messages"], "a failure says why")
        return document

    def test_1_every_command_that_succeeds(self):
        document = self.assert_document("id.schema.json", ["id", "--json"], 0)
        self.assertEqual((document["model"], document["accepted"]), ("HVC740", True))
        self.assert_document("ports.schema.json", ["ports", "--json"], 0)
        self.assert_document("validate.schema.json", ["validate", EXAMPLE_TAGS, "--json"], 0)
        document = self.assert_document("download.schema.json", ["download", EXAMPLE_TAGS, "--json"], 0)
        self.assertEqual([t["status"] for t in document["tags"]], ["FCI_OK"] * 3)
        self.calibrator.field_run(seed=9)
        self.assertEqual(self.assert_document("count.schema.json", ["count", "--json"], 0)["results"], 3)
        document = self.assert_document("doctor.schema.json", ["doctor", "--json"], 0)
        self.assertEqual(document["devices"][0]["state"], "accepted")
        # The results as a file and on standard output: the same layout. Exit 3 when a device
        # failed its calibration, as the run seeded here has it or not.
        results = os.path.join(self.top, "results.json")
        code, out, err = self.fci("upload", "--tags", EXAMPLE_TAGS, "--json", results)
        self.assertIn(code, (0, 3), out + err)
        with open(results) as f:
            written = json.load(f)
        validator("upload.schema.json").validate(written)
        self.assertEqual((written["complete"], len(written["tags"])), (True, 3))
        code, out, err = self.fci("upload", "--tags", EXAMPLE_TAGS, "--json", "-")
        self.assertIn(code, (0, 3), err)
        validator("upload.schema.json").validate(json.loads(out))
        # The calibration records of those uploads (the second one stored nothing again).
        self.assert_document("records.schema.json", ["records", "--json"], 0)
        self.assert_document("records-verify.schema.json", ["records", "verify", "--json"], 0)
        history = self.assert_document("history.schema.json", ["history", written["tags"][0]["tag"], "--json"], 0)
        self.assertEqual(len(history["calibrations"]), 1)
        self.assert_document("due.schema.json", ["due", "--json", "--within", "400"], 0)
        exported = self.assert_document("export.schema.json", ["export", "--json", "-"], 0)
        self.assertEqual(len(exported["calibrations"]), 3)
        site = self.assert_document("site.schema.json", ["site", "--json"], 0)
        self.assertEqual((site["decision_rule"], site["settings"]["organisation"]), ("simple", None))
        self.assertEqual(self.fci("site", "set", "decision_rule", "guarded")[0], 0)
        site = self.assert_document("site.schema.json", ["site", "--json"], 0)
        self.assertEqual((site["settings"]["decision_rule"], site["uncertainty_pct_span"]), ("guarded", None))
        self.assertIn("needs a measurement uncertainty", site["rule_problem"])
        # The register of reference standards, and the upload's standards looked up in it.
        serial = written["calibrator"]["serial"]
        added = self.assert_document("standards-add.schema.json",
                                     ["standards", "add", serial, "--kind", "calibrator", "--calibrated", "2026-01-15",
                                      "--due", "2099-01-15", "--certificate", "C-1", "--uncertainty", "0.02 %",
                                      "--json"], 0)
        self.assertEqual(added["standard"]["uncertainty_pct_span"], 0.02)
        listed = self.assert_document("standards.schema.json", ["standards", "--json"], 0)
        self.assertEqual([s["serial"] for s in listed["standards"]], [serial])
        self.assertEqual([s["serial"] for s in written["tags"][0]["standards"]][0], serial)

    def test_2_every_command_that_fails(self):
        nowhere = dict(self.env, FCI_COM1="/nonexistent/tty")
        unregistered = dict(self.env, FCI_REGISTRY=os.path.join(self.top, "empty.sqlite"))
        cases = [
            # schema, arguments, exit code, environment
            ("error.schema.json", ["id", "--json"], 4, nowhere),
            ("error.schema.json", ["id", "--json"], 5, unregistered),
            ("error.schema.json", ["count", "--json"], 4, nowhere),
            ("error.schema.json", ["count", "--json", "--port", "12"], 2, None),
            ("error.schema.json", ["ports", "--json", "--bogus"], 2, None),
            ("error.schema.json", ["validate", "/nonexistent/tags.json", "--json"], 1, None),
            ("validate.schema.json", ["validate", self.bad_tags, "--json"], 1, None),
            ("download.schema.json", ["download", self.bad_tags, "--json"], 1, None),
            ("error.schema.json", ["download", EXAMPLE_TAGS, "--json"], 4, nowhere),
            ("doctor.schema.json", ["doctor", "--json"], 1, nowhere),
            ("error.schema.json", ["upload", "--json", "-"], 4, nowhere),
            # The results go to a file: standard output carries only the error.
            ("error.schema.json", ["upload", "--json", os.path.join(self.top, "never.json")], 4, nowhere),
            ("error.schema.json", ["history", "NO-SUCH-TAG", "--json"], 1, None),
            ("error.schema.json", ["export", "--json", "-", "--since", "yesterday"], 2, None),
            ("error.schema.json", ["standards", "add", "S-2", "--kind", "calibrator", "--calibrated", "2026-02-30",
                                   "--due", "2027-01-01", "--certificate", "C-2", "--json"], 1, None),
        ]
        for schema, arguments, code, env in cases:
            with self.subTest(arguments=arguments, exit_code=code):
                self.assert_document(schema, arguments, code, env=env)
        self.assertFalse(os.path.exists(os.path.join(self.top, "never.json")), "no results file for no upload")

    def test_the_tags_file_schema_takes_the_examples_and_refuses_what_fci_refuses(self):
        tags = validator("tags.schema.json")
        tags.validate(self.tags)
        refused = [
            {"tags": [{"tag": "A", "colour": "red"}]},                            # a field fci does not know
            {"tags": [{"tag": "A", "input": {"type": "pressure", "probe_type": 1}}]},  # not a pressure field
            {"tags": [{"tag": "A", "test": {"type": "proportional", "points": "many"}}]},
            {"tags": [{"tag": 5}]},
            {"tag": "A"},                                                          # not a tags file
        ]
        for document in refused:
            with self.subTest(document=document):
                self.assertFalse(tags.is_valid(document))
                path = os.path.join(self.top, "refused.json")
                with open(path, "w") as f:
                    json.dump(document, f)
                code, _, err = self.fci("validate", path)
                self.assertEqual(code, 1, err)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
