// The table fci prints after an upload: each record's points with the expected value, the
// error and the verdict, in colour only on a terminal; and the summary it ends with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/report/upload_summary.h"
#include "host/report/upload_table.h"
#include "tests/support/uploaded_result.h"

namespace {

// The line of `table` that holds `text`, or nothing.
std::string LineWith(const std::string& table, const std::string& text) {
  // Takes the first occurrence only, so the text asked for has to stand in the wanted line before
  // it stands in another one.
  const std::size_t at = table.find(text);
  // An empty line makes each find on it give npos, so a text missing from the table fails the
  // expectation instead of throwing.
  if (at == std::string::npos) return {};
  // With no newline before the match, it is on the first line, which begins at 0. Otherwise the +
  // 1 steps over the newline that ends the line before.
  const std::size_t begin = table.rfind('\n', at) == std::string::npos ? 0 : table.rfind('\n', at) + 1;
  // On a last line without a newline the count comes out far too large, and substr cuts it to the
  // end of the text.
  return table.substr(begin, table.find('\n', at) - begin);
}

TEST(UploadTable, ShowsEachRecordsPointsWithExpectedErrorAndVerdict) {
  // On 4 to 20 mA, 20.2 is 0.2 / 16 = 1.25 % of span off and fails as found. The 19.99 left behind
  // is 0.0625 % off and passes, which together make the tag ADJUSTED.
  const std::vector<host::CheckedTag> tags =
      Checked({TransmitterResult("PT-101", {{0.0, 4.012}, {100.0, 20.2}}, {{0.0, 4.001}, {100.0, 19.99}})});
  const std::string table = host::UploadTable(tags, false);
  EXPECT_NE(LineWith(table, "PT-101").find("ADJUSTED"), std::string::npos) << table;
  EXPECT_NE(LineWith(table, "input [psi]").find("expected [mA]"), std::string::npos) << table;
  EXPECT_NE(LineWith(table, "as found").find("FAIL"), std::string::npos) << table;
  EXPECT_NE(LineWith(table, "as left").find("PASS"), std::string::npos) << table;
  // A point of the as-left run is on a line of its own with its own expected value.
  EXPECT_EQ(LineWith(table, "19.99").find("100"), 4u) << table;
  EXPECT_NE(LineWith(table, "20.2").find("1.250"), std::string::npos) << table;
  EXPECT_EQ(table.find('\x1b'), std::string::npos) << "colour without a terminal";

  const std::string coloured = host::UploadTable(tags, true);
  // The codes for bold red and reset must touch the word, so no padding blanks are coloured with
  // it.
  EXPECT_NE(coloured.find("\x1b[1;31mFAIL\x1b[0m"), std::string::npos) << coloured;
  EXPECT_EQ(coloured.find("\x1b[1;31mPASS"), std::string::npos) << coloured;
}

TEST(UploadTable, ShowsTheGuardedRuleAndConditionalPoints) {
  // The pass limit shrinks by the uncertainty: 0.5 - 0.1 = 0.4 % of span. The output 20.08 is 0.08
  // / 16 = 0.5 % off, past 0.4 but not past 0.5, hence CONDITIONAL.
  const std::vector<host::CheckedTag> tags = {host::CheckUploadedTag(
      TransmitterResult("PT-101", {{0.0, 4.0}, {100.0, 20.08}}, {}), {host::CalibrationLimits{0.25, 0.25, 0.5}, ""},
      {host::DecisionRule::Kind::kGuardedAcceptance, 0.1})};
  const std::string table = host::UploadTable(tags, false);
  EXPECT_NE(LineWith(table, "PT-101").find("CONDITIONAL"), std::string::npos) << table;
  EXPECT_NE(table.find("guarded acceptance: uncertainty 0.1 % of span, passes within 0.4\n"), std::string::npos)
      << table;
  EXPECT_NE(LineWith(table, "20.08").find("CONDITIONAL"), std::string::npos) << table;
  // The blanks pick the row whose input is 0. A bare 0 would already be found in PT-101.
  EXPECT_NE(LineWith(table, "    0 ").find("PASS"), std::string::npos) << table;
  const std::string summary = host::UploadSummary(tags, {true, false, true, true, false, false}, false);
  EXPECT_NE(summary.find("1 tag: 0 passed, 0 adjusted, 0 failed, 1 conditional, 0 with no verdict\n"),
            std::string::npos)
      << summary;
  EXPECT_NE(summary.find("next: the devices CONDITIONAL (PT-101) lie within the measurement uncertainty"),
            std::string::npos)
      << summary;
}

// The upload ends with a line per tag, the counts of each verdict and what to do next.
TEST(UploadWriters, SummaryCountsTheVerdictsAndSaysWhatToDoNext) {
  // PT-101 has no error. The 4.2 of the other two is 1.25 % of span off: FT-201 has a passing
  // as-left run and is ADJUSTED, PG-301 has none and stays FAIL.
  std::vector<host::CheckedTag> tags =
      Checked({TransmitterResult("PT-101", {{0.0, 4.0}, {100.0, 20.0}}, {{0.0, 4.0}}),
               TransmitterResult("FT-201", {{0.0, 4.2}}, {{0.0, 4.0}}), TransmitterResult("PG-301", {{0.0, 4.2}}, {})});
  // Its reading is exact, yet without limits there is nothing to judge it by, so the reason stands
  // in place of a verdict.
  tags.push_back(host::CheckUploadedTag(TransmitterResult("TT-4", {{0.0, 4.0}}, {}), {std::nullopt, "not in t.json"}));
  const host::UploadEnd whole{true, false, true, true, false, false};
  const std::string summary = host::UploadSummary(tags, whole, false);
  EXPECT_EQ(summary.rfind("summary:\n", 0), 0u) << summary;
  for (const char* tag : {"PT-101: PASS", "FT-201: ADJUSTED", "PG-301: FAIL", "TT-4: no verdict (not in t.json)"}) {
    EXPECT_NE(summary.find("  " + std::string(tag)), std::string::npos) << tag << "\n" << summary;
  }
  // The newlines on both sides pin the whole line, so a conditional count may not appear here as
  // it does under the guarded rule above.
  EXPECT_NE(summary.find("\n4 tags: 1 passed, 1 adjusted, 1 failed, 1 with no verdict\n"), std::string::npos)
      << summary;
  EXPECT_NE(summary.find("next: repair or replace the devices that failed (PG-301)"), std::string::npos) << summary;
  EXPECT_NE(summary.find("next: see above why"), std::string::npos) << summary;
  EXPECT_NE(summary.find("next: the results are still in the calibrator"), std::string::npos) << summary;

  // Each case departs from `whole` in the flags that call for its next step. Stopped also has the
  // first flag false, as Incomplete does, but must name the stop.
  struct Case {
    const char* name;
    host::UploadEnd end;
    const char* next;  // among the next steps
  } cases[] = {
      {"Cleared", {true, false, true, true, true, true}, "next: the calibrator's memory is erased"},
      {"NotCleared", {true, false, true, true, true, false}, "next: the calibrator's memory was not erased"},
      {"Incomplete", {false, false, true, true, false, false}, "next: not every result was read whole"},
      {"Stopped", {false, true, true, true, false, false}, "next: the upload was stopped"},
      {"NotWritten", {true, false, false, true, false, false}, "next: the files were not written"},
      {"NoTagsFile", {true, false, true, false, false, false}, "with --tags FILE for verdicts"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(host::UploadSummary(tags, c.end, false).find(c.next), std::string::npos)
        << c.name << "\n"
        << host::UploadSummary(tags, c.end, false);
  }
  // Full equality shows that without tags no next step follows, not even the one about results
  // still in the calibrator.
  EXPECT_EQ(host::UploadSummary({}, whole, false),
            "summary:\n0 tags: 0 passed, 0 adjusted, 0 failed, 0 with no verdict\n");
}

}  // namespace
