// The table fci prints after an upload: each record's points with the expected value, the
// error and the verdict, in colour only on a terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/report/upload_table.h"
#include "tests/support/uploaded_result.h"

namespace {

// The line of `table` that holds `text`, or nothing.
std::string LineWith(const std::string& table, const std::string& text) {
  const std::size_t at = table.find(text);
  if (at == std::string::npos) return {};
  const std::size_t begin = table.rfind('\n', at) == std::string::npos ? 0 : table.rfind('\n', at) + 1;
  return table.substr(begin, table.find('\n', at) - begin);
}

TEST(UploadTable, ShowsEachRecordsPointsWithExpectedErrorAndVerdict) {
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
  EXPECT_NE(coloured.find("\x1b[1;31mFAIL\x1b[0m"), std::string::npos) << coloured;
  EXPECT_EQ(coloured.find("\x1b[1;31mPASS"), std::string::npos) << coloured;
}

TEST(UploadTable, ShowsTheGuardedRuleAndConditionalPoints) {
  const std::vector<host::CheckedTag> tags = {host::CheckUploadedTag(
      TransmitterResult("PT-101", {{0.0, 4.0}, {100.0, 20.08}}, {}), {host::CalibrationLimits{0.25, 0.25, 0.5}, ""},
      {host::DecisionRule::Kind::kGuardedAcceptance, 0.1})};
  const std::string table = host::UploadTable(tags, false);
  EXPECT_NE(LineWith(table, "PT-101").find("CONDITIONAL"), std::string::npos) << table;
  EXPECT_NE(table.find("guarded acceptance: uncertainty 0.1 % of span, passes within 0.4\n"), std::string::npos)
      << table;
  EXPECT_NE(LineWith(table, "20.08").find("CONDITIONAL"), std::string::npos) << table;
  EXPECT_NE(LineWith(table, "    0 ").find("PASS"), std::string::npos) << table;
}

}  // namespace
