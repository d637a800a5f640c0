// The reference standards and the method of a tag: which uncertainty texts of the register give
// the decision rule an expanded uncertainty in % of span, how the uncertainties of several
// standards combine, and that both come back whole from a results file.
#include "host/results/reference_standards.h"

#include <gtest/gtest.h>

#include "host/results/results_json.h"
#include "host/results/results_reader.h"
#include "tests/support/uploaded_result.h"

namespace {

using host::StandardEntry;
using host::StandardUsed;

TEST(ReferenceStandards, OnlyAPercentageOfSpanIsAnUncertaintyTheRuleTakes) {
  struct Case {
    const char* text;
    // Empty when the text is refused; 0.0 is a real answer, since "0 %" states an uncertainty.
    std::optional<double> pct;
  } cases[] = {
      {"0.05 %", 0.05},
      {"0.05%", 0.05},
      {" 0.05 % of span ", 0.05},
      {"0 %", 0.0},
      {"0.02 % of reading", {}},
      {"0.05", {}},
      {"2 uA", {}},
      {"-0.05 %", {}},
      {"nan %", {}},
      {"inf %", {}},
      {"", {}},
      {"% 0.05", {}},
      {"0.05 %% of span", {}},
      {"1e-2 %", 0.01},
  };
  for (const Case& c : cases) EXPECT_EQ(host::UncertaintyPctSpan(c.text), c.pct) << '"' << c.text << '"';
}

TEST(ReferenceStandards, TheRuleTakesTheCombinedUncertaintyOnlyWhenEveryStandardStatesOne) {
  const auto used = [](const char* u) {
    // Only the uncertainty text varies; the other fields are filler for a registered standard.
    return StandardUsed{"calibrator", "", "1", StandardEntry{"calibrator", "2026-01-01", "2027-01-01", "C", u}, {}};
  };
  const StandardUsed unregistered{"pressure module", "", "2", std::nullopt, {"not in the register"}};
  const auto guarded = host::DecisionRule::Kind::kGuardedAcceptance;
  struct Case {
    const char* name;
    std::vector<StandardUsed> standards;
    // The root sum of squares of 0.03 and 0.04 is 0.05. For 0.012 and 0.0123 it is about 0.01718,
    // which goes up to 0.018 where plain rounding would give 0.017. One standard without a usable
    // figure voids the others, and an empty list gives no value rather than a sum of 0.
    std::optional<double> u;
  } cases[] = {
      {"one standard", {used("0.05 %")}, 0.05},
      {"root sum of squares", {used("0.03 %"), used("0.04 %")}, 0.05},
      {"rounded up to two digits", {used("0.012 %"), used("0.0123 %")}, 0.018},
      {"one not in % of span", {used("0.03 %"), used("2 uA")}, std::nullopt},
      {"one without an uncertainty", {used("0.03 %"), used("")}, std::nullopt},
      {"one not in the register", {used("0.03 %"), unregistered}, std::nullopt},
      {"none used", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const host::DecisionRule rule = host::RuleWithStandards(guarded, c.standards);
    // The kind stays guarded even when no uncertainty comes out, so the rule never turns into the
    // simple one unnoticed.
    EXPECT_EQ(rule.kind, guarded);
    // Has to stop the test on a mismatch, because the value is dereferenced below.
    ASSERT_EQ(rule.uncertainty.has_value(), c.u.has_value());
    if (c.u) {
      EXPECT_DOUBLE_EQ(*rule.uncertainty, *c.u);
    }
  }
}

TEST(ReferenceStandards, StandardsAndMethodComeBackFromTheResultsFile) {
  host::ResultsDocument document;
  document.uploaded_at = "2026-12-22T09:00:00Z";
  document.tags = Checked({TransmitterResult("PT-101", {{50, 12}}, {})});
  host::CheckedTag& tag = document.tags[0];
  // One standard has a register entry with an empty uncertainty and a warning, the other has no
  // entry at all, so both shapes pass through the file.
  tag.standards = std::vector<StandardUsed>{
      {"calibrator",
       "Varek HVC740",
       "1234567",
       StandardEntry{"calibrator", "2025-01-15", "2026-01-15", "C-4411", ""},
       {"past due on the test date 2026-12-22: its calibration was due on 2026-01-15"}},
      {"pressure module", "Varek PM-100", "7712345", std::nullopt, {"not in the register of reference standards"}}};
  // 64 characters is the length of a SHA-256 in hex; MethodText shows the first 16 of them.
  tag.method = host::MethodUsed{"download", "2026-12-21T16:00:00Z", std::string(64, 'a'), std::nullopt};

  host::ResultsDocument read;
  std::string error;
  ASSERT_TRUE(host::ParseResultsJson(host::UploadJsonText(document), "r.json", read, error)) << error;
  ASSERT_EQ(read.tags.size(), 1u);
  ASSERT_TRUE(read.tags[0].standards);
  const std::vector<StandardUsed>& standards = *read.tags[0].standards;
  // Guards the indexing below, which would run past the end if a standard were lost.
  ASSERT_EQ(standards.size(), 2u);
  EXPECT_EQ(standards[0].entry->certificate, "C-4411");
  // An empty uncertainty comes back as an empty text inside a present entry, not as a missing
  // entry.
  EXPECT_EQ(standards[0].entry->uncertainty, "");
  EXPECT_EQ(standards[0].warnings, (*tag.standards)[0].warnings);
  EXPECT_EQ(standards[1].serial, "7712345");
  EXPECT_FALSE(standards[1].entry);
  ASSERT_TRUE(read.tags[0].method);
  EXPECT_EQ(read.tags[0].method->downloaded_at, "2026-12-21T16:00:00Z");
  EXPECT_EQ(host::MethodText(*read.tags[0].method), "as downloaded 2026-12-21T16:00:00Z (SHA-256 aaaaaaaaaaaaaaaa)");

  // No register consulted and no method recorded: null, and read back as such.
  document.tags[0].standards.reset();
  document.tags[0].method.reset();
  // `read` still holds the first result, so the checks below also need the parser to replace the
  // old tags: had it appended, tags[0] would still have its standards and method.
  ASSERT_TRUE(host::ParseResultsJson(host::UploadJsonText(document), "r.json", read, error)) << error;
  EXPECT_FALSE(read.tags[0].standards);
  EXPECT_FALSE(read.tags[0].method);
}

}  // namespace
