"""The calibration report of a field run, read back through headless Chromium and from the PDF's
text (pdftotext): a summary page, then a certificate per tag whose every page carries the
certificate number, the tag and "page x of y"; certificates of 1, 5 and 21 points with and
without the incomplete-upload notice; no block of a page overflowing the height the report gave
it; a failing device seen as FAIL everywhere fci shows a result, an incomplete upload said on
every page, and the report on standard output. The programs as built, real time.

Usage: report_test.py FCI HVCSIM TAGS_FILE ARTIFACT_DIR
"""
import csv
import datetime
import html
import html.parser
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

FCI, HVCSIM, TAGS_FILE, ARTIFACTS = sys.argv[1:5]
# With this seed PT-101 is found beyond its limit of 0.5 % of span and passes as left.
FAILING_SEED = "24"


def find_chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


def chromium(*arguments, profile):
    """Runs headless Chromium as fci does: no network of its own, a fresh profile, and the
    sandbox off only for root, which Chromium requires."""
    command = [find_chromium(), "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--user-data-dir=" + profile]
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        command.append("--no-sandbox")
    return subprocess.run(command + list(arguments), capture_output=True, text=True, timeout=120)


class TextOf(html.parser.HTMLParser):
    """The text a reader sees: every text node, styles left out."""

    def __init__(self):
        super().__init__()
        self.parts, self.skip = [], 0

    def handle_starttag(self, tag, attrs):
        self.skip += tag in ("style", "script")

    def handle_endtag(self, tag):
        self.skip -= tag in ("style", "script")

    def handle_data(self, data):
        if not self.skip:
            self.parts.append(data)


def sheets_of(dom, kind=""):
    """The text of each printed page of a DOM of one kind ("summary", "certificate"; "": all)."""
    pages = dom.split('<section class="sheet"')[1:]
    texts = []
    for page in pages:
        if not page.startswith(' data-kind="' + kind):
            continue
        parser = TextOf()
        parser.feed("<section" + page.split("</section>")[0])
        texts.append(" ".join(" ".join(parser.parts).split()))
    return texts


def pdf_texts(path):
    """The text of each page of a PDF, as pdftotext reads it."""
    with open(path, "rb") as f:
        assert f.read(5) == b"%PDF-", path
    run = subprocess.run(["pdftotext", "-enc", "UTF-8", path, "-"], capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    pages = run.stdout.split("\f")
    if pages and not pages[-1].strip():
        pages.pop()
    return [" ".join(page.split()) for page in pages]


# Run in a copy of a report (its policy against scripts taken out), this measures every block of
# every page against the height the report gave it, and whether the last block ends above the
# footer; --dump-dom then carries the findings.
MEASURE = """<script>
window.addEventListener('load', () => {
  const mm = px => px / 96 * 25.4;
  const found = [];
  document.querySelectorAll('section.sheet').forEach((sheet, page) => {
    let bottom = sheet.querySelector('header').getBoundingClientRect().bottom;
    sheet.querySelectorAll(':scope > .block').forEach((block, index) => {
      const given = block.getBoundingClientRect().height;
      const saved = block.style.height;
      block.style.height = 'auto';
      const needed = block.getBoundingClientRect().height;
      block.style.height = saved;
      if (needed > given + 0.5) found.push('page ' + (page + 1) + ' block ' + (index + 1) + ' needs ' +
                                           mm(needed).toFixed(1) + ' mm, has ' + mm(given).toFixed(1));
      bottom = block.getBoundingClientRect().bottom;
    });
    if (bottom > sheet.querySelector('footer').getBoundingClientRect().top + 0.5)
      found.push('page ' + (page + 1) + ' runs into its footer');
  });
  const out = document.createElement('pre');
  out.id = 'measured';
  out.textContent = JSON.stringify(found);
  document.body.appendChild(out);
});
</script>"""


def certificate_sections(dom, number):
    """The pages of certificate `number` in a report or a re-issue, as HTML."""
    return re.findall(r'<section class="sheet" data-kind="certificate" data-certificate="%s".*?</section>'
                      % re.escape(number), dom, re.S)


def without_status(sections):
    """Pages with the slots of what may change after issue (re-issue, approval) emptied."""
    return [re.sub(r"<!--fci:([a-z-]+)-->.*?<!--/fci:\1-->", r"<!--fci:\1--><!--/fci:\1-->", s, flags=re.S)
            for s in sections]


def utc_today():
    return datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d")


def number(value):
    """A JSON number as fci writes it for people: the shortest text that reads back."""
    text = repr(float(value))
    return text[:-2] if text.endswith(".0") else text


def error_text(value):
    text = "%.3f" % value
    return "0.000" if text == "-0.000" else text


def expected_text(value):
    return "%.6g" % value


class Report(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.top = tempfile.mkdtemp(prefix="fci-report-")
        cls.work = os.path.join(cls.top, "demo")
        cls.env = {k: v for k, v in os.environ.items() if not k.startswith("FCI_")}
        cls.env.update(HOME=cls.top, XDG_DATA_HOME=os.path.join(cls.top, "xdg"))
        # Paced by the replies: the report needs a working cycle, not the fixed waits.
        cls.demo = subprocess.run([FCI, "demo", "--keep", cls.work, "--seed", FAILING_SEED, "--pacing", "replies"],
                                  env=cls.env, capture_output=True, text=True, timeout=500)
        with open(os.path.join(cls.work, "results.json")) as f:
            cls.results = json.load(f)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.top, ignore_errors=True)

    def setUp(self):
        self.assertEqual(self.demo.returncode, 0, self.demo.stdout + self.demo.stderr)
        self.assertIsNotNone(find_chromium(), "chromium is not installed (scripts/setup.sh installs it)")

    def rendered(self, report):
        """The DOM of `report` as Chromium built it."""
        run = chromium("--dump-dom", "file://" + report, profile=tempfile.mkdtemp(dir=self.top))
        self.assertEqual(run.returncode, 0, run.stderr)
        return run.stdout

    def overflows(self, report):
        """What of `report`'s pages does not fit the height the report gave it, measured in Chromium."""
        with open(report) as f:
            page = f.read()
        page = re.sub(r'<meta http-equiv="Content-Security-Policy"[^>]*>', "", page).replace("</body>",
                                                                                            MEASURE + "</body>")
        copy = os.path.join(tempfile.mkdtemp(dir=self.top), "measured.html")
        with open(copy, "w") as f:
            f.write(page)
        dom = self.rendered(copy)
        found = re.search(r'<pre id="measured">(.*?)</pre>', dom, re.S)
        self.assertIsNotNone(found, "the measuring script did not run")
        return json.loads(html.unescape(found.group(1)))

    def test_demo_report_holds_every_verdict_and_number_of_the_json(self):
        report = os.path.join(self.work, "report.html")
        self.assertIn("report:            " + report, self.demo.stdout)
        dom = self.rendered(report)
        tags = self.results["tags"]
        summary = sheets_of(dom, "summary")
        self.assertEqual(len(summary), 1)
        for tag in tags:
            self.assertIn("%s %s %s" % (tag["tag"], tag["serial"], tag["verdict"]), summary[0])
        texts = sheets_of(dom, "certificate")
        self.assertEqual(len(texts), len(tags), "one page per tag of five points")
        self.assertEqual(self.overflows(report), [])
        for text, tag in zip(texts, tags):
            with self.subTest(tag=tag["tag"]):
                self.assertIn("Tag %s · Page 1 of 1" % tag["tag"], text)
                self.assertIn(" %s " % tag["verdict"], text)
                self.assertNotIn("Incomplete upload", text)
                for key in ("serial", "technician", "location"):
                    self.assertIn(tag[key], text)
                self.assertIn(self.results["calibrator"]["serial"], text)
                self.assertIn(tag["as_found"]["aux_equipment"]["serial"], text)
                self.assertIn("Uploaded with fci %s, driver %s." % (self.results["software"]["fci"],
                                                                     self.results["software"]["driver"]), text)
                self.assertIn("Simple acceptance", text)
                # The demo registers its simulated calibrator and pressure modules, in date, with
                # uncertainties of 0.03 % and 0.04 % of span: 0.05 % together.
                for standard in tag["standards"]:
                    self.assertEqual(standard["warnings"], [])
                    self.assertIn("%s %s %s DEMO-%s" % (standard["serial"], standard["register"]["calibrated"],
                                                        standard["register"]["due"], standard["serial"]), text)
                self.assertIn("Expanded uncertainty of measurement U = 0.05 % of span", text)
                self.assertNotIn("not in the register", text)
                self.assertIn("Procedure as downloaded", text)
                for record, title in (("as_found", "As found"), ("as_left", "As left")):
                    self.assertIn("%s: %s" % (title, tag[record]["verdict"]), text)
                    for point in tag[record]["points"]:
                        row = " ".join((number(point["input"]), expected_text(point["expected"]), number(point["output"]),
                                        error_text(point["error_pct_span"]),
                                        "\u00b1" + number(tag["limits"]["max_error_pct_span"]), point["verdict"]))
                        self.assertIn(row, text)

    def test_device_found_failing_is_shown_and_the_demo_still_succeeds(self):
        pt = next(t for t in self.results["tags"] if t["tag"] == "PT-101")
        self.assertEqual(pt["as_found"]["verdict"], "FAIL")
        self.assertEqual(pt["verdict"], "ADJUSTED")
        self.assertGreater(abs(pt["as_found"]["worst_error_pct_span"]), 0.5)
        self.assertIn("PT-101: ADJUSTED: as found FAIL", self.demo.stdout)
        self.assertIn("fci demo: every step succeeded", self.demo.stdout)
        with open(os.path.join(self.work, "results.csv"), newline="") as f:
            rows = [r for r in csv.DictReader(f) if r["tag"] == "PT-101" and r["record"] == "as_found"]
        self.assertIn("FAIL", [r["verdict"] for r in rows])
        # A failed as-found row of an adjusted device says what became of the device.
        self.assertEqual({(r["tag_verdict"], r["adjustment_needed"]) for r in rows}, {("ADJUSTED", "true")})

    def test_failing_device_through_upload_and_report(self):
        # Limits tighter than the field run meets: PT-101 then fails as left too.
        with open(TAGS_FILE) as f:
            tags = json.load(f)
        for tag in tags["tags"]:
            if tag["tag"] == "PT-101":
                tag["test"]["max_error"] = 0.01
        tight = os.path.join(self.top, "tight.json")
        with open(tight, "w") as f:
            json.dump(tags, f)

        link = os.path.join(self.top, "tty")
        simulator = subprocess.Popen([HVCSIM, "--link", link, "--memory", os.path.join(self.work, "memory")],
                                     stdout=subprocess.PIPE, text=True)
        try:
            self.assertTrue(simulator.stdout.readline().startswith("ready"))
            env = dict(self.env, FCI_REGISTRY=os.path.join(self.work, "registry.sqlite"), FCI_COM1=link)
            out = os.path.join(self.top, "tight")
            os.mkdir(out)
            upload = subprocess.run([FCI, "upload", "--tags", tight, "--json", out + "/r.json", "--csv", out + "/r.csv"],
                                    env=env, capture_output=True, text=True, timeout=300)
            # Records of a site that chose the guarded rule: the same results judged by it.
            guarded = [FCI, "--records", out + "/guarded.sqlite"]
            for key, value in (("decision_rule", "guarded"), ("uncertainty", "0.05")):
                self.assertEqual(subprocess.run(guarded + ["site", "set", key, value], env=env).returncode, 0)
            guarded_upload = subprocess.run(guarded + ["upload", "--tags", TAGS_FILE, "--json", out + "/g.json"],
                                            env=env, capture_output=True, text=True, timeout=300)
        finally:
            simulator.terminate()
            simulator.wait(timeout=30)
        self.assertEqual(upload.returncode, 3, upload.stdout + upload.stderr)
        self.assertIn("some device failed its calibration", upload.stderr)
        pt_line = next(line for line in upload.stdout.splitlines() if line.startswith("PT-101"))
        self.assertTrue(pt_line.endswith("FAIL"), pt_line)
        self.assertNotIn("\x1b", upload.stdout, "colour without a terminal")

        with open(out + "/r.json") as f:
            uploaded = json.load(f)
        self.assertEqual(uploaded["schema"], 1)
        verdicts = {t["tag"]: t["verdict"] for t in uploaded["tags"]}
        self.assertEqual(verdicts["PT-101"], "FAIL")
        self.assertEqual(uploaded["calibrator"], self.results["calibrator"])
        with open(out + "/r.csv", newline="") as f:
            rows = [r for r in csv.DictReader(f) if r["tag"] == "PT-101" and r["record"] == "as_left"]
        self.assertIn("FAIL", [r["verdict"] for r in rows])
        self.assertEqual({r["limit_pct_span"] for r in rows}, {"0.01"})
        self.assertIn(guarded_upload.returncode, (0, 3), guarded_upload.stderr)
        with open(out + "/g.json") as f:
            rules = {(t["decision_rule"]["rule"], t["decision_rule"]["uncertainty_pct_span"])
                     for t in json.load(f)["tags"]}
        self.assertEqual(rules, {("guarded", 0.05)})

        report = subprocess.run([FCI, "report", out + "/r.json", "--html", out + "/r.html", "--pdf", out + "/r.pdf"],
                                env=self.env, capture_output=True, text=True, timeout=300)
        self.assertEqual(report.returncode, 0, report.stdout + report.stderr)
        texts = sheets_of(self.rendered(out + "/r.html"), "certificate")
        pt_page = next(t for t in texts if "Tag PT-101 · Page 1 of 1" in t)
        self.assertIn("FAIL Does not conform", pt_page)
        self.assertIn("As left: FAIL", pt_page)
        self.assertEqual(len(pdf_texts(out + "/r.pdf")), 1 + len(texts), "the summary, then one page per tag")

        # The demo's own results judged again with the tight limits give the same FAIL.
        again = subprocess.run([FCI, "report", os.path.join(self.work, "results.json"), "--tags", tight,
                                "--html", out + "/again.html"], env=self.env, capture_output=True, text=True,
                               timeout=60)
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertIn("PT-101: FAIL", again.stdout)

    def test_incomplete_upload_is_said_on_every_page(self):
        # The demo's results as an upload would have written them had one more result been
        # listed than came back whole.
        out = os.path.join(self.top, "incomplete")
        os.mkdir(out)
        results = dict(self.results)
        whole = len(results["tags"])
        missing = "1 of the %d results in the instrument were not delivered at all" % (whole + 1)
        results.update(complete=False, results_listed=whole + 1, results_whole=whole, problems=[missing])
        with open(out + "/r.json", "w") as f:
            json.dump(results, f)
        run = subprocess.run([FCI, "report", out + "/r.json", "--html", out + "/r.html", "--pdf", out + "/r.pdf"],
                             env=self.env, capture_output=True, text=True, timeout=300)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertIn("holds an incomplete upload (%d of %d results read whole)" % (whole, whole + 1), run.stderr)
        dom = self.rendered(out + "/r.html")
        texts = sheets_of(dom)
        self.assertEqual(sum("· Page 1 of" in t for t in sheets_of(dom, "certificate")), whole, "a certificate per tag")
        for i, text in enumerate(texts):
            with self.subTest(page=i):
                self.assertIn("Incomplete upload: %d of %d results read whole. The results that were not read whole "
                              "are not in this report" % (whole, whole + 1), text)
                # What was missed is named on the summary and on each certificate's first page.
                self.assertEqual(missing in text, i == 0 or "· Page 1 of" in text)
        self.assertEqual(self.overflows(out + "/r.html"), [])
        # Printed on A4 page for page as laid out.
        self.assertEqual(len(pdf_texts(out + "/r.pdf")), len(texts))

    def certificate_of(self, points, incomplete):
        """The demo's first tag tested at `points` points as found and as left, as a results file
        of its own (of an incomplete upload when asked); its name and the tag."""
        results = json.loads(json.dumps(self.results))
        tag = results["tags"][0]
        for record in ("as_found", "as_left"):
            result = tag[record]
            low, high = result["input"]["lrv"], result["input"]["urv"]
            template = result["points"][0]
            result["points"] = []
            for i in range(points):
                applied = low + (high - low) * (i / (points - 1) if points > 1 else 0.5)
                result["points"].append(dict(template, input=round(applied, 4),
                                             output=round(template["output"] + 0.0123 * (i % 3), 4)))
            result["num_points"] = points
        results["tags"] = [tag]
        if incomplete:
            results.update(complete=False, results_listed=3, results_whole=1,
                           problems=["tag FT-201 was not read whole: FCI_COMM_ERROR",
                                     "1 of the 3 results in the instrument were not delivered at all"])
        name = os.path.join(self.top, "points%d%s.json" % (points, "-incomplete" if incomplete else ""))
        with open(name, "w") as f:
            json.dump(results, f)
        return name, tag["tag"]

    def test_every_page_of_certificates_of_1_5_and_21_points_carries_number_tag_and_page_of_pages(self):
        # The pages of each certificate, with and without the notice of an incomplete upload.
        cases = [(1, False, 1), (1, True, 1), (5, False, 1), (5, True, 2), (21, False, 2), (21, True, 2)]
        for points, incomplete, pages in cases:
            with self.subTest(points=points, incomplete=incomplete):
                results, tag = self.certificate_of(points, incomplete)
                report, pdf = results[:-5] + ".html", results[:-5] + ".pdf"
                run = subprocess.run([FCI, "report", results, "--html", report, "--pdf", pdf], env=self.env,
                                     capture_output=True, text=True, timeout=300)
                self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
                texts = pdf_texts(pdf)
                self.assertEqual(len(texts), 1 + pages, "the summary page, then the certificate")
                self.assertIn("Upload summary", texts[0])
                self.assertIn("Page 1 of 1", texts[0])
                for i, text in enumerate(texts[1:]):
                    page = "Page %d of %d" % (i + 1, pages)
                    self.assertIn("Certificate No. not numbered", text)
                    self.assertIn("Tag %s · %s" % (tag, page), text)
                    self.assertIn("Certificate No. not numbered, tag %s" % tag, text, "in the footer too")
                    self.assertEqual("Incomplete upload: 1 of 3 results read whole." in text, incomplete)
                    self.assertIn("NOT APPROVED", text)
                # A table cut by a page goes on under its header; the closing note never stands alone.
                if points == 21:
                    self.assertRegex(texts[2], r"As (found \(continued\)|left)")
                    self.assertIn("Input [kPa] Expected [mA]", texts[2])
                self.assertIn("End of certificate not numbered.", texts[-1])
                self.assertIn("Error against input", texts[-1])
                self.assertEqual(self.overflows(report), [])

    def test_report_to_standard_output(self):
        results = os.path.join(self.work, "results.json")
        out = os.path.join(self.top, "stdout")
        os.mkdir(out)
        # Without the records: with them each report is an issue of its own, under new numbers.
        to_file = subprocess.run([FCI, "report", results, "--html", out + "/r.html", "--no-records"], env=self.env,
                                 capture_output=True, text=True, timeout=60)
        self.assertEqual(to_file.returncode, 0, to_file.stderr)
        with open(out + "/r.html") as f:
            written = f.read()

        # The HTML alone on standard output; what is said for people on standard error. With
        # --pdf the PDF is printed from it all the same.
        run = subprocess.run([FCI, "report", results, "--html", "-", "--pdf", out + "/r.pdf", "--no-records"],
                             env=self.env,
                             cwd=out, capture_output=True, text=True, timeout=300)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stdout, written)
        self.assertIn("PT-101: ADJUSTED", run.stderr)
        self.assertIn("PDF written to " + out + "/r.pdf", run.stderr)
        self.assertEqual(len(pdf_texts(out + "/r.pdf")), 1 + len(self.results["tags"]))
        self.assertEqual(sorted(os.listdir(out)), ["r.html", "r.pdf"], "no file named -, nothing left behind")

        # A PDF is never written to standard output: a usage error, and nothing written.
        refused = subprocess.run([FCI, "report", results, "--html", "r2.html", "--pdf", "-"], env=self.env, cwd=out,
                                 capture_output=True, text=True, timeout=60)
        self.assertEqual(refused.returncode, 2, refused.stdout + refused.stderr)
        self.assertIn("--pdf: a PDF is not written to standard output", refused.stderr)
        self.assertEqual(refused.stdout, "")
        self.assertEqual(sorted(os.listdir(out)), ["r.html", "r.pdf"])

    def test_pdf_without_chromium_says_so_and_writes_nothing(self):
        # Nothing is written and no certificate number used: a report asked for as PDF is not
        # half done.
        out = os.path.join(self.top, "nochromium")
        os.mkdir(out)
        env = dict(self.env, FCI_CHROMIUM=os.path.join(self.top, "no-such-chromium"))
        run = subprocess.run([FCI, "--records", os.path.join(self.work, "records.sqlite"), "report",
                              os.path.join(self.work, "results.json"), "--html", out + "/r.html", "--pdf",
                              out + "/r.pdf"], env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual(run.returncode, 1)
        self.assertIn("Chromium is not installed", run.stderr)
        self.assertIn("without --pdf the HTML report prints from any browser", run.stderr)
        self.assertEqual(os.listdir(out), [])

    def fci_records(self, *arguments, timeout=300):
        """fci on the demo's own records."""
        return subprocess.run([FCI, "--records", os.path.join(self.work, "records.sqlite"), *arguments],
                              env=self.env, capture_output=True, text=True, timeout=timeout)

    def test_demo_certificates_are_numbered_on_every_page_and_reissued_equal_in_content_and_approved(self):
        with open(os.path.join(self.work, "report.html")) as f:
            issued = f.read()
        tags = self.results["tags"]
        numbers = re.findall(r'data-kind="certificate" data-certificate="([^"]+)" data-page="1"', issued)
        self.assertEqual(len(numbers), len(tags))
        self.assertEqual(len(set(numbers)), len(numbers), "every certificate a number of its own")
        for number in numbers:
            self.assertRegex(number, r"^CAL-%s-\d{6}$" % self.results["uploaded_at"][:4])
        pages = pdf_texts(os.path.join(self.work, "report.pdf"))
        self.assertEqual(len(pages), 1 + len(tags), "the demo's PDF: the summary, then a page per tag")
        for tag, number, page in zip(tags, numbers, pages[1:]):
            self.assertIn(number, pages[0], "the summary lists each certificate's number")
            self.assertIn("Certificate No. %s" % number, page)
            self.assertIn("Tag %s · Page 1 of 1" % tag["tag"], page)
            self.assertIn("Certificate No. %s, tag %s" % (number, tag["tag"]), page, "in the footer too")
            self.assertIn("NOT APPROVED", page)
            self.assertIn("Performed by %s" % tag["technician"], page)

        number, tag = numbers[-1], tags[-1]["tag"]
        out = os.path.join(self.top, "reissue")
        os.mkdir(out)

        def reissue(name):
            run = self.fci_records("certificate", number, "--html", "%s/%s.html" % (out, name), "--pdf",
                                   "%s/%s.pdf" % (out, name))
            self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
            with open("%s/%s.html" % (out, name)) as f:
                again = f.read()
            # The certificate's pages as first issued, byte for byte, once the re-issue date and
            # the approval are left out.
            self.assertEqual(without_status(certificate_sections(again, number)),
                             without_status(certificate_sections(issued, number)))
            texts = pdf_texts("%s/%s.pdf" % (out, name))
            self.assertEqual(len(texts), 1)
            self.assertIn("Re-issued %s, first issued %s" % (utc_today(), self.results["uploaded_at"][:10]),
                          texts[0])
            self.assertIn("Certificate No. %s" % number, texts[0])
            return texts[0]

        self.assertIn("NOT APPROVED", reissue("unapproved"))
        approve = self.fci_records("approve", number, "--by", "Dana Reviewer", "--note", "checked against the log")
        self.assertEqual(approve.returncode, 0, approve.stderr)
        again = self.fci_records("approve", number, "--by", "Someone Else")
        self.assertEqual(again.returncode, 1)
        self.assertIn("was approved before, by Dana Reviewer", again.stderr)
        approved = reissue("approved")
        self.assertNotIn("NOT APPROVED", approved)
        self.assertRegex(approved, r"Approved by Dana Reviewer, \d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ")
        self.assertEqual(self.fci_records("certificate", "CAL-1999-000999", "--html", out + "/none.html").returncode, 1)
        self.assertFalse(os.path.exists(out + "/none.html"))
        verify = self.fci_records("records", "verify")
        self.assertEqual(verify.returncode, 0, verify.stdout + verify.stderr)

    def test_the_sites_settings_are_printed_on_every_page(self):
        settings = [("organisation", "Northfield Instruments Ltd"), ("address", "4 Mill Lane, Northfield"),
                    ("laboratory", "UKAS 0123"), ("uncertainty_statement", "Uncertainties on request.")]
        for key, value in settings:
            run = self.fci_records("site", "set", key, value)
            self.assertEqual(run.returncode, 0, run.stderr)
        refused = self.fci_records("site", "set", "decision_rule", "strict")
        self.assertEqual(refused.returncode, 2)
        self.assertIn("decision_rule is simple or guarded; nothing was set", refused.stderr)
        shown = json.loads(self.fci_records("site", "--json").stdout)
        self.assertEqual({k: shown["settings"][k] for k, _ in settings}, dict(settings))
        out = os.path.join(self.top, "site")
        os.mkdir(out)
        run = self.fci_records("report", os.path.join(self.work, "results.json"), "--html", out + "/r.html", "--pdf",
                               out + "/r.pdf")
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        texts = pdf_texts(out + "/r.pdf")
        self.assertEqual(len(texts), 1 + len(self.results["tags"]))
        for text in texts:
            for part in ("Northfield Instruments Ltd", "4 Mill Lane, Northfield", "Laboratory UKAS 0123"):
                self.assertIn(part, text)
        self.assertIn("Uncertainties on request.", texts[1])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
