// The calibration report and the reading back of a results file: a summary page, then each
// tag's certificate with its verdicts and numbers, every page saying so when the upload was
// incomplete; texts from the instrument cannot become markup, nothing is fetched, and a results
// file is read back to the same verdicts and account of the upload, or refused with the field
// named, however broken it is.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "host/report/report_html.h"
#include "host/report/report_plot.h"
#include "host/report/upload_table.h"
#include "host/results/results_json.h"
#include "host/results/results_reader.h"
#include "host/instrument/upload_check.h"
#include "tests/support/uploaded_result.h"

namespace {

// Three tags with three outcomes. PT-101 reads 20.083 at full scale, 0.083 / 16 = 0.519 % of span
// and over the limit of 0.5, and 20.01 as left, which is within it: adjusted. FT-201 reads 4.2 at
// zero, 1.25 % off, both before and after: fail. PG-301 has no limits, only the reason why, and so
// gets no verdict. Many tests below rely on these numbers and on this order.
host::ResultsDocument Document() {
  host::ResultsDocument document;
  document.calibrator = {"Varek", "HVC740", "1234567", std::nullopt};
  document.uploaded_at = "2026-12-22T07:50:00Z";
  const host::LimitsLookup limits{host::CalibrationLimits{0.25, 0.25, 0.5}, ""};
  document.tags.push_back(
      host::CheckUploadedTag(TransmitterResult("PT-101", {{0, 4.0}, {100, 20.083}}, {{0, 4.0}, {100, 20.01}}), limits));
  document.tags.push_back(host::CheckUploadedTag(TransmitterResult("FT-201", {{0, 4.2}}, {{0, 4.2}}), limits));
  document.tags.push_back(
      host::CheckUploadedTag(TransmitterResult("PG-301", {{0, 4.0}}, {}), {std::nullopt, "it is not in t.json"}));
  return document;
}

// Goes on after the end of each match, so matches do not overlap. An empty part would match at the
// same place for ever.
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// The printed pages of `html` of one kind ("summary", "certificate"; empty: all), in order.
std::vector<std::string> SheetsOf(const std::string& html, const std::string& kind) {
  std::vector<std::string> sheets;
  // The closing quote of the attribute is left out on purpose of the search: an empty kind then
  // matches every page, and any other kind is matched by how the attribute begins.
  const std::string open = "<section class=\"sheet\" data-kind=\"" + kind;
  for (std::size_t at = html.find(open); at != std::string::npos; at = html.find(open, at + 1))
    sheets.push_back(html.substr(at, html.find("</section>", at) - at));
  return sheets;
}

TEST(Report, ASummaryPageThenACertificatePerTagWithVerdictsNumbersAndPlot) {
  const std::string html = host::ReportHtml(Document());
  const std::vector<std::string> summary = SheetsOf(html, "summary");
  ASSERT_EQ(summary.size(), 1u);
  EXPECT_LT(html.find("data-kind=\"summary\""), html.find("data-kind=\"certificate\""));
  // One row per outcome. The row of PG-301 has a dash where PT-101 says "needed", since nothing
  // can be said about adjustment without limits.
  for (const char* row : {"<td>PT-101</td><td>TX1</td><td class=\"ADJUSTED\">ADJUSTED</td><td>needed</td>",
                          "<td>FT-201</td><td>TX1</td><td class=\"FAIL\">FAIL</td>",
                          "<td>PG-301</td><td>TX1</td><td class=\"NONE\">NO VERDICT</td><td>-</td>"}) {
    EXPECT_NE(summary[0].find(row), std::string::npos) << row;
  }
  EXPECT_EQ(SheetsOf(html, "certificate").size(), 3u);
  // One plot per certificate, also for the tag without limits.
  EXPECT_EQ(Count(html, "<svg"), 3u);
  EXPECT_NE(html.find("class=\"limit-band\""), std::string::npos) << "the limit band is drawn";
  for (const char* part :
       {"Tag PT-101 &#183; Page 1 of 1", "ADJUSTED", "Tag FT-201 &#183; Page 1 of 1", ">FAIL<", "NO VERDICT",
        "it is not in t.json", "20.083", "0.519", "1234567", "HVC740", "7712345", "0 to 100 psi", "4 to 20 mA",
        "linear", "23.5 degC", "2026-12-22 07:50", "JMILLER", "@page { size: A4"}) {
    EXPECT_NE(html.find(part), std::string::npos) << part;
  }
  // Nothing outside the file: no scripts, no links, no remote resources.
  for (const char* part : {"<script", "<link", "src=", "href=", "url("})
    EXPECT_EQ(html.find(part), std::string::npos) << part;
}

TEST(Report, AnIncompleteUploadIsSaidOnEveryPageWithItsCounts) {
  // The problem text has angle brackets in it, so the check at the end of this test also shows
  // that problems are printed escaped.
  const host::UploadAccount missed{3, 2, {"1 of the 3 results <in> the instrument were not delivered at all"}};
  const host::UploadAccount uncounted{std::nullopt, 1, {"the results could not be counted"}};
  struct Case {
    const char* name;
    std::optional<host::UploadAccount> upload;
    const char* counts;  // on every page; empty: no notice at all
  } cases[] = {
      {"ResultsMissed", missed, "Incomplete upload: 2 of 3 results read whole."},
      {"NotCounted", uncounted, "Incomplete upload: 1 result read whole; the results in the instrument could not"},
      {"Complete", host::UploadAccount{3, 3, {}}, ""},
      {"FileDoesNotSay", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case is run with and without tags. With none, the summary is the only page and still
    // has to carry the notice; with the three tags there are 1 + 3 = 4 pages.
    for (const bool empty : {false, true}) {
      host::ResultsDocument document = Document();
      if (empty) document.tags.clear();
      document.upload = c.upload;
      const std::string html = host::ReportHtml(document);
      const std::vector<std::string> sheets = SheetsOf(html, "");
      ASSERT_EQ(sheets.size(), empty ? 1u : 4u);
      if (*c.counts == '\0') {
        EXPECT_EQ(html.find("Incomplete upload"), std::string::npos);
        // The rest needs an account with a problem in it; the complete case has an empty list, and
        // the last case has no account at all.
        continue;
      }
      for (const std::string& sheet : sheets) {
        EXPECT_EQ(Count(sheet, c.counts), 1u);
        EXPECT_EQ(Count(sheet, "The results that were not read whole are not in this report"), 1u);
        // It opens the page, before everything but the heading.
        EXPECT_LT(sheet.find("</header><div class=\"block\""), sheet.find("class=\"incomplete\""));
        EXPECT_LT(sheet.find("class=\"incomplete\""), sheet.find("class=\"block\"", sheet.find("incomplete")));
      }
      // What was not delivered is named, as text, on the summary and on each certificate's
      // first page.
      const std::string problem = host::EscapeHtml(c.upload->problems[0]);
      // Each certificate in this document is a single page, so one mention on the summary and one
      // per certificate add up to the number of pages.
      EXPECT_EQ(Count(html, problem), sheets.size());
    }
  }
}

TEST(Report, TextsFromTheInstrumentCannotBecomeMarkup) {
  host::ResultsDocument document = Document();
  // The tag is used in several places of the report and the technician in the details, so one
  // document covers both the angle brackets and the ampersand and quotes.
  document.tags[0].tag.tag = "<script>alert(1)</script>";
  document.tags[0].tag.technician = "A&B \"Q\" 'x'";
  const std::string html = host::ReportHtml(document);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(html.find("A&amp;B &quot;Q&quot; &#39;x&#39;"), std::string::npos);
}

// An empty plot must say that it is empty, and a plot whose numbers cannot be scaled normally must
// still end.
TEST(ReportPlot, PlotsWithoutPointsOrWithExtremeValuesStayBounded) {
  EXPECT_NE(host::ErrorPlotSvg({}).find("no errors to plot"), std::string::npos);
  host::ErrorPlot huge;
  // Lower and upper are equal, so the input range has no width to scale by. The second point does
  // not help: at this size adding 1 is lost in rounding, and both points have the same input.
  huge.input_lower = 1e300;
  huge.input_upper = 1e300;
  huge.limit = 0.5;
  huge.series = {{"as found", {{1e300, 0.1}, {1e300 + 1, 1e-300}}}};
  const std::string svg = host::ErrorPlotSvg(huge);
  // A bound on the length catches labels written out with hundreds of digits or grid lines added
  // without end.
  EXPECT_LT(svg.size(), 20000u);
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

// A device's drift: a band for the limit each calibration was judged by, failures marked.
TEST(ReportPlot, TheDriftPlotBandsEachLimitAndMarksWhatFailed) {
  EXPECT_NE(host::DriftPlotSvg({}, "PT-101").find("no errors to plot"), std::string::npos);
  // The limit goes from 0.5 to 0.25 halfway, so one band for the whole plot would be wrong. The
  // last calibration has a limit but no error.
  const std::vector<host::DriftPoint> points = {{20000.3, "2024-10-04", 0.1, 0.5, false},
                                                {20100.5, "2025-01-12", -0.6, 0.5, true},
                                                {20200.0, "2025-04-22", 0.2, 0.25, false},
                                                {20300.0, "2025-07-31", std::nullopt, 0.25, false}};
  const std::string svg = host::DriftPlotSvg(points, "PT-101 <&>");
  // Four bands, one per calibration, also for the one without an error; its marker is missing,
  // which leaves 1 failed and 2 passed.
  EXPECT_EQ(Count(svg, "class=\"limit-band\""), 4u);
  EXPECT_EQ(Count(svg, "class=\"fail\""), 1u);
  EXPECT_EQ(Count(svg, "class=\"pass\""), 2u) << "a calibration without an error is no point";
  // The title comes from the caller and is escaped like other texts.
  EXPECT_NE(svg.find("PT-101 &lt;&amp;&gt;"), std::string::npos);
  EXPECT_NE(svg.find(">2024-10-04<"), std::string::npos);
}

// A serial number the records hold otherwise goes through the results file onto the certificate.
TEST(Report, ASerialNumberTheRecordsHoldOtherwiseIsOnTheCertificate) {
  host::ResultsDocument written = Document();
  written.tags[0].recorded_serial = "TX<9>";
  host::ResultsDocument read;
  std::string error;
  // Written out as a results file and read back, so the serial number is checked on the way into
  // the file, out of it and onto the page.
  ASSERT_TRUE(host::ParseResultsJson(host::UploadJsonText(written), "r.json", read, error)) << error;
  ASSERT_EQ(read.tags.size(), 3u);
  EXPECT_EQ(read.tags[0].recorded_serial, "TX<9>");
  // A tag for which nothing was recorded must come back without a value, not with an empty text.
  EXPECT_FALSE(read.tags[1].recorded_serial);
  const std::string html = host::ReportHtml(read);
  EXPECT_EQ(Count(html, "the records have TX&lt;9&gt; for this device"), 1u);
}

// The document is written as text and parsed again; the two documents are then compared field by
// field, and at the end as text.
TEST(ResultsReader, ReadsBackWhatUploadWroteToTheSameVerdicts) {
  const host::ResultsDocument written = Document();
  host::ResultsDocument read;
  std::string error;
  ASSERT_TRUE(host::ParseResultsJson(host::UploadJsonText(written), "r.json", read, error)) << error;
  EXPECT_EQ(read.uploaded_at, written.uploaded_at);
  EXPECT_EQ(read.calibrator.serial, "1234567");
  // The fixture has no firmware version, and the absence has to survive the round trip.
  EXPECT_FALSE(read.calibrator.firmware.has_value());
  ASSERT_EQ(read.tags.size(), written.tags.size());
  for (std::size_t i = 0; i < read.tags.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(read.tags[i].check.verdict, written.tags[i].check.verdict);
    // For PG-301 this is the reason given in place of limits; for the other two it shows that none
    // was made up.
    EXPECT_EQ(read.tags[i].check.no_verdict_reason, written.tags[i].check.no_verdict_reason);
    // Compared exactly, with no tolerance, so the numbers must be written with enough digits to
    // read back as the same value.
    EXPECT_EQ(read.tags[i].check.as_found.worst_error, written.tags[i].check.as_found.worst_error);
    EXPECT_EQ(read.tags[i].tag.as_found->aux_serial, "7712345");
    EXPECT_EQ(read.tags[i].tag.as_left->points.size(), written.tags[i].tag.as_left->points.size());
  }
  // The written text is the same again: nothing was lost on the way.
  EXPECT_EQ(host::UploadJsonText(read), host::UploadJsonText(written));
  EXPECT_FALSE(read.upload.has_value()) << "a file that does not say whether the upload was complete";
}

TEST(ResultsReader, ReadsBackTheDecisionRuleEachTagWasJudgedBy) {
  host::ResultsDocument written = Document();
  const host::DecisionRule guarded{host::DecisionRule::Kind::kGuardedAcceptance, 0.1};
  // 20.08 at full scale is 0.08 / 16 = 0.5 % of span. Under the guarded rule with an uncertainty
  // of 0.1 that lies between 0.4 and 0.6 and is conditional, a verdict that simple acceptance
  // would not give.
  written.tags[0] = host::CheckUploadedTag(TransmitterResult("PT-101", {{0, 4.0}, {100, 20.08}}, {}),
                                           {host::CalibrationLimits{0.25, 0.25, 0.5}, ""}, guarded);
  // Makes sure that the fixture is conditional to begin with; otherwise the comparison after
  // reading back would prove nothing about the rule.
  ASSERT_EQ(written.tags[0].check.verdict, host::Verdict::kConditional);
  host::ResultsDocument read;
  std::string error;
  ASSERT_TRUE(host::ParseResultsJson(host::UploadJsonText(written), "r.json", read, error)) << error;
  EXPECT_EQ(read.tags[0].check.rule.kind, host::DecisionRule::Kind::kGuardedAcceptance);
  EXPECT_EQ(read.tags[0].check.rule.uncertainty, 0.1);
  EXPECT_EQ(read.tags[0].check.verdict, host::Verdict::kConditional);
  // The second tag was left as it was, so the rule must be kept per tag and not once for the file.
  EXPECT_EQ(read.tags[1].check.rule.kind, host::DecisionRule::Kind::kSimpleAcceptance);
  EXPECT_EQ(host::UploadJsonText(read), host::UploadJsonText(written));
  // A file written before there was a choice of rule is read as simple acceptance.
  std::string older = host::UploadJsonText(Document());
  // Takes the rule out of each tag. It erases from the key to the closing brace and one character
  // more, the comma, hence the + 2. That needs the rule to be an object with no other inside it
  // and to be followed directly by a comma, or the text is no longer valid JSON.
  for (std::size_t at; (at = older.find("\"decision_rule\"")) != std::string::npos;)
    older.erase(at, older.find('}', at) + 2 - at);
  ASSERT_TRUE(host::ParseResultsJson(older, "r.json", read, error)) << error;
  // The same variable held the conditional verdict of the guarded file before, so this also shows
  // that reading replaces what was there.
  EXPECT_EQ(read.tags[0].check.verdict, host::Verdict::kAdjusted);
}

TEST(ResultsReader, AReadingThatIsNotANumberReadsBackAsNoReading) {
  host::ResultsDocument written;
  const host::LimitsLookup limits{host::CalibrationLimits{0.25, 0.25, 0.5}, ""};
  // Three values are not finite: two outputs as found and one input as left. JSON has no way to
  // write such numbers, so the file has to carry them as something else.
  written.tags.push_back(host::CheckUploadedTag(
      TransmitterResult("PT-101", {{0, 4.0}, {50, NAN}, {100, INFINITY}}, {{0, 4.0}, {-INFINITY, 20.0}}), limits));
  host::ResultsDocument read;
  std::string error;
  ASSERT_TRUE(host::ParseResultsJson(host::UploadDocumentText(written, {3, 1, {}}), "r.json", read, error)) << error;
  ASSERT_EQ(read.tags.size(), 1u);
  const host::CheckedTag& tag = read.tags[0];
  ASSERT_EQ(tag.tag.as_found->points.size(), 3u);
  // The point keeps its place in the list and comes back as not a number; dropping it would shift
  // the points after it.
  EXPECT_TRUE(std::isnan(tag.tag.as_found->points[1].output));
  EXPECT_FALSE(tag.check.as_found.points[1].error_pct_span.has_value());
  // The good point beside it is still judged; the fallback makes a missing judgement fail as well.
  EXPECT_TRUE(tag.check.as_found.points[0].within.value_or(false));
  EXPECT_EQ(tag.check.verdict, written.tags[0].check.verdict);
  EXPECT_EQ(tag.check.no_verdict_reason, "as found: a reading is not a finite number");

  const std::string html = host::ReportHtml(read);
  // One cell for each of the three values, on the side, input or output, where it was lost.
  EXPECT_EQ(Count(html, "<td>no reading</td>"), 3u) << html;
  // Looked for at the start of a table cell only, because the bare letters may well occur in
  // ordinary words of the report. The table and the CSV below are searched whole.
  for (const char* word : {"nan", "inf"}) EXPECT_EQ(html.find(std::string("<td>") + word), std::string::npos) << word;
  // Made from the tags as written, which still hold the raw values and have not been through the
  // file.
  const std::string table = host::UploadTable(written.tags, false);
  for (const char* word : {"nan", "inf"}) EXPECT_EQ(table.find(word), std::string::npos) << table;
  const std::string csv = host::UploadCsv(written.tags);
  for (const char* word : {"nan", "inf"}) EXPECT_EQ(csv.find(word), std::string::npos) << csv;
}

TEST(ResultsReader, ReadsBackWhetherTheUploadWasComplete) {
  const host::ResultsDocument written = Document();
  // The three kinds of account: results missed, results that could not be counted, and a complete
  // upload with no problems to name.
  const host::UploadAccount accounts[] = {
      {3, 2, {"tag FT-201 was not read whole", "1 of the 3 results were not delivered"}},
      {std::nullopt, 3, {"the results could not be counted"}},
      {3, 3, {}},
  };
  for (const host::UploadAccount& account : accounts) {
    SCOPED_TRACE(account.whole);
    host::ResultsDocument read;
    std::string error;
    ASSERT_TRUE(host::ParseResultsJson(host::UploadDocumentText(written, account), "r.json", read, error)) << error;
    // Fatal, since the lines below read through the optional value.
    ASSERT_TRUE(read.upload.has_value());
    EXPECT_EQ(read.upload->complete(), account.complete());
    EXPECT_EQ(read.upload->listed, account.listed);
    EXPECT_EQ(read.upload->whole, account.whole);
    EXPECT_EQ(read.upload->problems, account.problems);
    // Writing the document that was read, with the account that was read, must give the same text,
    // so nothing of the account is lost or added.
    EXPECT_EQ(host::UploadDocumentText(read, *read.upload), host::UploadDocumentText(written, account));
  }
  // "complete": false is believed without the problems that say why.
  host::ResultsDocument read;
  std::string error;
  ASSERT_TRUE(host::ParseResultsJson(R"({"schema": 1, "complete": false, "results_listed": 2, "results_whole": 1,
                                         "tags": []})",
                                     "r.json", read, error))
      << error;
  ASSERT_TRUE(read.upload.has_value());
  EXPECT_FALSE(read.upload->complete());
}

TEST(ResultsReader, RefusesBrokenFilesNamingTheField) {
  const std::string good = host::UploadJsonText(Document());
  // Breaks one field of a good file by replacing the first occurrence of a text, which is why the
  // errors below name tags[0] and its as-found part. The text must occur in the file: otherwise
  // the position is not valid and replace throws. A change in how the writer formats numbers or
  // spaces therefore shows up here.
  const auto replaced = [&good](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  struct Case {
    std::string text;
    // Only the beginning of the message, enough to hold the file name, the path of the field and
    // the kind of fault; the rest of the wording is free to change.
    std::string error;
  } cases[] = {
      {"", "r.json: not valid JSON"},
      {"{\"tags\": [", "r.json: not valid JSON"},
      {"[1, 2]", "r.json: not a results file"},
      {"{\"tags\": []}", "r.json: no \"schema\" number"},
      {"{\"schema\": 99, \"tags\": []}", "r.json: results schema 99, this fci reads schema 1"},
      {"{\"schema\": 1}", "r.json: tags: missing or not a list"},
      {"{\"schema\": 1, \"tags\": [7]}", "r.json: tags[0]: not an object"},
      {replaced("\"tag\": \"PT-101\"", "\"tag\": 5"), "r.json: tags[0].tag: not a text"},
      {replaced("\"lrv\": 0.0", "\"lrv\": \"zero\""), "r.json: tags[0].as_found.input.lrv: not a number"},
      {replaced("\"input\": 100.0", "\"reading\": null"), "r.json: tags[0].as_found.points[1].input: a point needs"},
      {replaced("\"input\": 100.0", "\"input\": \"high\""), "r.json: tags[0].as_found.points[1].input: a point needs"},
      {replaced("\"max_error_pct_span\": 0.5", "\"max_error_pct_span\": -1"),
       "r.json: tags[0].limits.max_error_pct_span: the three limits"},
      {replaced("\"year\": 2026", "\"year\": 70000"), "r.json: tags[0].as_found.test_date.year: out of range"},
      {replaced("\"rule\": \"simple\"", "\"rule\": \"strict\""),
       "r.json: tags[0].decision_rule.rule: neither \"simple\" nor \"guarded\""},
      {replaced("\"uncertainty_pct_span\": null", "\"uncertainty_pct_span\": -0.1"),
       "r.json: tags[0].decision_rule.uncertainty_pct_span: not a number of 0 or more"},
      {replaced("\"units\": 6", "\"units\": 1e40"), "r.json: tags[0].as_found.input.units: not a whole number"},
      {R"({"schema": 1, "complete": "no", "tags": []})", "r.json: complete: not true or false"},
      {R"({"schema": 1, "complete": false, "tags": []})", "r.json: results_whole: missing or not a count"},
      {R"({"schema": 1, "complete": false, "results_whole": -2, "tags": []})",
       "r.json: results_whole: missing or not a count"},
      {R"({"schema": 1, "complete": false, "results_listed": "3", "results_whole": 1, "tags": []})",
       "r.json: results_listed: not a whole number"},
      {R"({"schema": 1, "complete": false, "results_listed": -3, "results_whole": 1, "tags": []})",
       "r.json: results_listed: not a count"},
      {R"({"schema": 1, "complete": false, "results_whole": 1, "problems": "cut", "tags": []})",
       "r.json: problems: not a list"},
      {R"({"schema": 1, "complete": false, "results_whole": 1, "problems": ["a", 7], "tags": []})",
       "r.json: problems[1]: not a text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    host::ResultsDocument document;
    // A mark to recognise the document by: a refused file must leave what the caller passed in as
    // it was, also when the fault lies deep inside a tag.
    document.uploaded_at = "untouched";
    std::string error;
    EXPECT_FALSE(host::ParseResultsJson(c.text, "r.json", document, error));
    // Cuts the message to the expected length before comparing; on a mismatch the full message is
    // shown.
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
    EXPECT_EQ(document.uploaded_at, "untouched");
  }
}

}  // namespace
