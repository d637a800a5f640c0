// The certificate as printed pages: every page carries the certificate number, the tag and
// "page x of y" (and the notice of an incomplete upload), a table longer than a page goes on with
// its header, nothing closes a certificate alone on a page; the frame of the certificate (the
// issuing laboratory, its number, approval, re-issue, the reference standards, the decision rule
// and the programs' versions) is on it as given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/report/report_html.h"
#include "host/report/report_plot.h"
#include "tests/support/uploaded_result.h"

namespace {

// Each search resumes after the end of the last match, so overlapping matches count once. The part
// must not be empty: an empty one would be found again at the same place and the loop would not
// end.
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// Cuts out the certificate pages in document order, each from its opening tag up to its closing
// one, so a text found in a sheet is known to be on that page. It takes the first closing tag
// after the opening, which holds only while a page has no section nested in it.
std::vector<std::string> Certificates(const std::string& html) {
  std::vector<std::string> sheets;
  const std::string open = "<section class=\"sheet\" data-kind=\"certificate\"";
  for (std::size_t at = html.find(open); at != std::string::npos; at = html.find(open, at + 1))
    sheets.push_back(html.substr(at, html.find("</section>", at) - at));
  return sheets;
}

// One tag tested at `count` points as found and as left, the as-found readings 0.1 % of span high.
host::ResultsDocument TagOfPoints(int count, bool incomplete) {
  std::vector<host::UploadedPoint> found, left;
  // The inputs are spread evenly from 0 to 100, both ends included: 5 points give 0, 25, 50, 75
  // and 100. A single point is put at 50, because the division by count - 1 would otherwise be by
  // zero.
  for (int i = 0; i < count; ++i) {
    const double input = count == 1 ? 50.0 : 100.0 * i / (count - 1);
    // The ideal output is 4 + 0.16 * input, so 0 to 100 gives 4 to 20 mA, a span of 16. The extra
    // 0.016 is 0.1 % of that span, so each as-found point has the same error and none depends on
    // its place in the table.
    found.push_back({input, 4 + 0.16 * input + 0.016});
    left.push_back({input, 4 + 0.16 * input});
  }
  host::ResultsDocument document;
  document.calibrator = {"Varek", "HVC740", "1234567", "V2.30"};
  document.uploaded_at = "2026-12-22T07:50:00Z";
  document.software = {"1.3.12", "1, 3, 12, 0"};
  document.tags = Checked({TransmitterResult("PT-101", found, left)});
  // Two results listed and one read whole, which the pages print as "1 of 2 results read whole".
  // Without this the document says nothing about the upload, and no notice is expected.
  if (incomplete) document.upload = host::UploadAccount{2, 1, {"1 of the 2 results were not delivered at all"}};
  return document;
}

// The least a frame needs for these tests: who printed it and when, and one entry of certificate
// facts with its number. The documents here have one tag, so entry 0 belongs to it; the tests add
// the dates, approval or standards they need to the same entry.
host::ReportFrame Numbered() {
  host::ReportFrame frame;
  frame.printed_by = "fci 1.3.12";
  frame.printed_on = "2026-12-23";
  frame.certificates.push_back({});
  frame.certificates[0].number = "CAL-2026-000017";
  return frame;
}

TEST(Certificate, EveryPageCarriesNumberTagAndPageOfPagesAndTablesGoOnWithTheirHeader) {
  struct Case {
    int points;
    bool incomplete;
    std::size_t pages;
  } cases[] = {
      {1, false, 1}, {1, true, 1}, {5, false, 1}, {5, true, 2}, {21, false, 2}, {21, true, 2},
  };
  // The cases differ in length and in the notice, since the notice takes room too: 5 points fit on
  // one page without it and need two with it. A change of layout that moves a page break shows up
  // here first.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.points) + (c.incomplete ? " points, incomplete upload" : " points"));
    const std::string html = host::ReportHtml(TagOfPoints(c.points, c.incomplete), Numbered());
    const std::vector<std::string> sheets = Certificates(html);
    // Fatal, because the checks after the loop read the last sheet, which must exist.
    ASSERT_EQ(sheets.size(), c.pages);
    std::size_t rows = 0, parts = 0;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
      SCOPED_TRACE("page " + std::to_string(i + 1));
      const std::string& sheet = sheets[i];
      const std::string page = "Page " + std::to_string(i + 1) + " of " + std::to_string(c.pages);
      EXPECT_EQ(Count(sheet, "Certificate No. CAL-2026-000017"), 2u) << "in the heading and the footer";
      EXPECT_EQ(Count(sheet, "Tag PT-101 &#183; " + page), 1u);
      // Twice in all: once after the tag, as counted above, and once more elsewhere on the page.
      EXPECT_EQ(Count(sheet, page), 2u);
      EXPECT_EQ(Count(sheet, "Incomplete upload: 1 of 2 results read whole."), c.incomplete ? 1u : 0u);
      // Each part of a points table has its header row; the parts hold every row once.
      const std::size_t headers = Count(sheet, "<th>Input [psi]</th>");
      // Compared with the number of tables on the same page, so a part that continues without its
      // header fails even if another page has one too many.
      EXPECT_EQ(headers, Count(sheet, "<table class=\"grid points\">"));
      parts += headers;
      rows += Count(sheet, "<tr class=\"row\">");
    }
    // The as-found and the as-left table each have a row per point, so 21 points must give 42 rows
    // over all the pages. A row dropped or printed twice at a page break changes the sum.
    EXPECT_EQ(rows, 2u * static_cast<std::size_t>(c.points));
    // The two tables have one first part each, and those are not marked. A table cut in two gives
    // 3 parts in all and so one "(continued)".
    EXPECT_EQ(Count(html, "(continued)"), parts - 2) << "every part after a table's first says it goes on";
    // The closing note goes with the plot, which goes last.
    EXPECT_NE(sheets.back().find("<svg"), std::string::npos);
    EXPECT_LT(sheets.back().find("<svg"), sheets.back().find("End of certificate CAL-2026-000017."));
  }
  // 21 points below standards with warnings: the as-found table, split, goes on under its header
  // on the second page.
  host::ResultsDocument long_document = TagOfPoints(21, true);
  long_document.tags[0].standards = std::vector<host::StandardUsed>{
      {"calibrator",
       "Varek HVC740",
       "1234567",
       host::StandardEntry{"calibrator", "2025-01-15", "2026-01-15", "C-1", ""},
       {"past due on the test date 2026-12-22: its calibration was due on 2026-01-15"}},
      {"pressure module",
       "Varek PM-100",
       "7712345",
       host::StandardEntry{"pressure module", "2025-01-15", "2026-01-15", "C-2", ""},
       {"past due on the test date 2026-12-22: its calibration was due on 2026-01-15"}}};
  const std::vector<std::string> long_sheets = Certificates(host::ReportHtml(long_document, Numbered()));
  const std::size_t continued = long_sheets[1].find("As found <span class=\"note\">(continued)</span></h2>");
  ASSERT_NE(continued, std::string::npos);
  // Compares positions within the page: the heading marked as continued has to come before the
  // first header row there.
  EXPECT_LT(continued, long_sheets[1].find("<th>Input [psi]</th>"));
}

TEST(Certificate, TheFrameIsOnEveryPage) {
  host::ReportFrame frame = Numbered();
  frame.site = {"Northfield Instruments Ltd", "4 Mill Lane, Northfield", "UKAS 0123", ""};
  // A reference into the frame, so what is set through it later is in the frame for the second
  // report as well. It holds only as long as no entry is added to the vector of certificates.
  host::CertificateFacts& facts = frame.certificates[0];
  facts.issued_on = "2026-12-22";
  const std::string unapproved = host::ReportHtml(TagOfPoints(21, false), frame);
  // 21 points without the notice make two pages, as the table of cases in the test above has it,
  // so the loop covers a page that is not the first.
  for (const std::string& sheet : Certificates(unapproved)) {
    for (const char* part : {"Northfield Instruments Ltd", "4 Mill Lane, Northfield", "Laboratory UKAS 0123",
                             "Printed by fci 1.3.12. Uploaded with fci 1.3.12, driver 1, 3, 12, 0.",
                             "<div class=\"watermark\" aria-hidden=\"true\">NOT APPROVED</div>"}) {
      EXPECT_NE(sheet.find(part), std::string::npos) << part;
    }
    // Only the first issue date is set so far, and that alone must not read as a re-issue.
    EXPECT_EQ(sheet.find("Re-issued"), std::string::npos);
  }

  // From here on the same document is printed with an approval and a re-issue date; the watermark
  // must go, and both dates must be shown.
  facts.approval = host::Approval{"R. Quinn", "2026-12-23T09:00:00Z", "checked against the log"};
  facts.reissued_on = "2027-01-05";
  const std::string approved = host::ReportHtml(TagOfPoints(21, false), frame);
  for (const std::string& sheet : Certificates(approved)) {
    EXPECT_EQ(sheet.find("NOT APPROVED"), std::string::npos);
    EXPECT_NE(sheet.find("Approved by R. Quinn, 2026-12-23T09:00:00Z"), std::string::npos);
    EXPECT_NE(sheet.find("<span class=\"reissued\">Re-issued 2027-01-05</span>, first issued 2026-12-22"),
              std::string::npos);
  }
  // Searched in the whole report and not only in the certificate pages, so the approver's note may
  // not turn up on the summary either.
  EXPECT_EQ(approved.find("checked against the log"), std::string::npos) << "the note is kept in the records only";
  EXPECT_NE(approved.find("<th>Performed by</th><td>JMILLER</td>"), std::string::npos);
}

// What the records keep of a certificate, printed again with another status: the same pages,
// byte for byte, but for the re-issue date and the approval, on every page.
TEST(Certificate, AReissueIsTheStoredContentWithOnlyItsStatusNew) {
  const host::ResultsDocument document = TagOfPoints(21, true);
  host::ReportFrame frame = Numbered();
  frame.certificates[0].issued_on = "2026-12-22";
  // The 0 picks the tag in the document; its facts are handed over separately, so the same tag can
  // be printed with other facts further down.
  const host::CertificatePages issued = host::CertificateHtml(document, 0, frame.certificates[0], frame);
  ASSERT_EQ(issued.count, 2u);
  const std::string stored = host::CertificateDocument(issued);
  // The pages made on their own must occur in the full report as one unbroken piece of text, which
  // ties what is stored to what was printed.
  EXPECT_NE(host::ReportHtml(document, frame).find(issued.html), std::string::npos) << "as the report printed it";

  host::CertificateStatus status;
  status.issued_on = "2026-12-22";
  status.reissued_on = "2027-01-05";
  // A name that tries to close its slot early is only text.
  status.approval = host::Approval{"R. Quinn <!--/fci:approved-by-->", "2027-01-04T09:00:00Z", ""};
  const std::string reissued = host::WithStatus(stored, status);
  // With the status taken out of both, the texts must be equal, so the re-issue changed nothing
  // outside its slots.
  EXPECT_EQ(host::WithoutStatus(reissued), host::WithoutStatus(stored));
  // Without this the check above would also pass if the new status had not been put in at all.
  EXPECT_NE(reissued, stored);

  // Printed directly with the same status, the pages are the same as the re-issue's.
  host::CertificateFacts facts = frame.certificates[0];
  facts.reissued_on = status.reissued_on;
  facts.approval = status.approval;
  // The two ways to a re-issue, filling the slots of the stored text and printing anew from the
  // document, must give the same bytes. A change to how the status is printed in only one of them
  // fails here.
  EXPECT_EQ(host::CertificateDocument(host::CertificateHtml(document, 0, facts, frame)), reissued);

  const std::vector<std::string> sheets = Certificates(reissued);
  ASSERT_EQ(sheets.size(), 2u);
  for (const std::string& sheet : sheets) {
    EXPECT_EQ(Count(sheet, "<span class=\"reissued\">Re-issued 2027-01-05</span>, first issued 2026-12-22"), 1u);
    // The marker inside the name comes out escaped and the date still follows it, so the slot was
    // not ended by the name.
    EXPECT_EQ(Count(sheet, "Approved by R. Quinn &lt;!--/fci:approved-by--&gt;, 2027-01-04T09:00:00Z"), 1u);
    EXPECT_EQ(sheet.find("NOT APPROVED"), std::string::npos);
  }
  for (const std::string& sheet : Certificates(stored)) {
    EXPECT_EQ(Count(sheet, "NOT APPROVED"), 2u) << "in the footer and across the page";
    EXPECT_EQ(sheet.find("Re-issued"), std::string::npos);
  }
}

TEST(Certificate, NamesEveryStandardWithWhatTheRegisterSaysAndWarns) {
  host::ReportFrame frame = Numbered();
  const std::string unregistered = host::ReportHtml(TagOfPoints(5, false), frame);
  EXPECT_NE(unregistered.find("calibration status not checked: no register consulted"), std::string::npos);
  EXPECT_NE(unregistered.find("<td>1234567</td>"), std::string::npos) << "the calibrator by its serial number";
  EXPECT_NE(unregistered.find("<td>7712345</td>"), std::string::npos) << "and its pressure module";

  // One standard with an entry in the register and one without. The first fills its four columns;
  // the second has nothing to put there, so its warning takes one cell across all four.
  frame.certificates[0].standards = std::vector<host::StandardUsed>{
      {"calibrator",
       "Varek HVC740",
       "1234567",
       host::StandardEntry{"calibrator", "2026-01-15", "2027-01-15", "C-4411", "0.02 % of reading + 2 uA"},
       {}},
      {"pressure module", "Varek PM-100", "7712345", std::nullopt, {"not in the register of reference standards"}},
  };
  const std::string registered = host::ReportHtml(TagOfPoints(5, false), frame);
  for (const char* part : {"<td>2026-01-15</td><td>2027-01-15</td><td>C-4411</td><td>0.02 % of reading + 2 uA</td>",
                           "<td colspan=\"4\"><span class=\"warning\">not in the register of reference standards"}) {
    EXPECT_NE(registered.find(part), std::string::npos) << part;
  }
  // Said in its row, and not once more below the table.
  EXPECT_EQ(registered.find("pressure module 7712345: not in the register"), std::string::npos);
}

// What the upload found in the register, the device and the method, as the results file carries
// them: on the certificate without anything in the frame.
TEST(Certificate, CarriesTheStandardsTheDeviceAndTheMethodOfTheUpload) {
  // The frame holds only a number here, so the details checked below can come only from the tag
  // itself.
  host::ResultsDocument document = TagOfPoints(5, false);
  host::CheckedTag& tag = document.tags[0];
  tag.device = {"Rosemount", "3051TG", "0 to 100 psi"};
  // A digest of 64 equal characters; the certificate is expected to show the first 16 of them.
  tag.method = host::MethodUsed{"download", "2026-12-21T16:00:00Z", std::string(64, 'b'), std::nullopt};
  tag.standards = std::vector<host::StandardUsed>{
      {"calibrator",
       "Varek HVC740",
       "1234567",
       host::StandardEntry{"calibrator", "2025-01-15", "2026-01-15", "C-4411", ""},
       {"past due on the test date 2026-12-22: its calibration was due on 2026-01-15"}},
      {"pressure module", "Varek PM-100", "7712345", std::nullopt, {"not in the register of reference standards"}}};
  const std::string html = host::ReportHtml(document, Numbered());
  const std::vector<std::string> sheets = Certificates(html);
  ASSERT_FALSE(sheets.empty());
  for (const char* part :
       {"<th>Make</th><td>Rosemount</td>", "<th>Model</th><td>3051TG</td>", "<th>Range</th><td>0 to 100 psi</td>",
        "as downloaded 2026-12-21T16:00:00Z (SHA-256 bbbbbbbbbbbbbbbb)",
        "<td>2025-01-15</td><td>2026-01-15</td><td>C-4411</td><td><span class=\"note\">not stated</span></td>",
        "calibrator 1234567: past due on the test date 2026-12-22: its calibration was due on 2026-01-15",
        "<td colspan=\"4\"><span class=\"warning\">not in the register of reference standards",
        "<b>Measurement uncertainty not evaluated.</b>"}) {
    // All of it is looked for on the first page, not just anywhere in the report.
    EXPECT_NE(sheets[0].find(part), std::string::npos) << part;
  }
  EXPECT_EQ(html.find("no register consulted"), std::string::npos);
}

TEST(Certificate, StatesTheDecisionRuleAndTheUncertainty) {
  // One set of limits for all the cases, with 0.5 % of span as the largest error, so that only the
  // decision rule makes the difference.
  const host::LimitsLookup limits{host::CalibrationLimits{0.25, 0.25, 0.5}, ""};
  struct Case {
    const char* name;
    host::DecisionRule rule;
    std::vector<std::string> parts;
  } cases[] = {
      {"simple, not evaluated",
       {},
       {"<b>Simple acceptance</b>", "<b>Measurement uncertainty not evaluated.</b>", "PASS</span>"}},
      {"simple with U",
       {host::DecisionRule::Kind::kSimpleAcceptance, 0.1},
       {"<b>Simple acceptance</b>", "U = 0.1 % of span (k = 2"}},
      {"guarded",
       {host::DecisionRule::Kind::kGuardedAcceptance, 0.1},
       {"<b>Guarded acceptance</b>", "(0.4 % of span)", "0.4 to 0.6 % of span, it is CONDITIONAL",
        "<th>Acceptance, % of span</th>", "<td>&#177;0.4</td>", "CONDITIONAL</span>", "class=\"acceptance\""}},
      {"guarded without U",
       {host::DecisionRule::Kind::kGuardedAcceptance, std::nullopt},
       {"No verdict: the guarded acceptance rule needs a measurement uncertainty", "NO VERDICT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::ResultsDocument document = TagOfPoints(1, false);
    // The one point 0.5 % of span high: on the limit.
    document.tags = {host::CheckUploadedTag(TransmitterResult("PT-101", {{50, 12.08}}, {}), limits, c.rule)};
    const std::string html = host::ReportHtml(document, Numbered());
    for (const std::string& part : c.parts) EXPECT_NE(html.find(part), std::string::npos) << part;
    // The acceptance column is wanted exactly when the rule is guarded and has an uncertainty; in
    // the other three cases its heading must be absent, which the lists of parts cannot say.
    EXPECT_EQ(html.find("Acceptance, % of span") != std::string::npos,
              c.rule.kind == host::DecisionRule::Kind::kGuardedAcceptance && c.rule.uncertainty);
  }
}

}  // namespace
