// Calibration verdicts: expected outputs through linear and square-root relationships, errors
// in % of span, the limits of a tags file found by tag name, and the verdicts of records and
// tags, with the cases where no verdict can be given.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fci/fci.h"
#include "host/calibration/tag_limits.h"
#include "host/calibration/verdicts.h"

namespace {

using host::CalibrationLimits;
using host::CalibrationRecord;
using host::Verdict;

// 0 to 100 psi in, 4 to 20 mA out, linear; points as given.
CalibrationRecord Linear(std::vector<host::MeasuredPoint> points = {}) {
  return {{0.0, 100.0}, {4.0, 20.0}, FCI_RELTYPE_LINEAR, std::move(points)};
}

const CalibrationLimits kLimits{0.25, 0.25, 0.5};

TEST(Verdicts, ExpectedOutputAndErrorThroughTheRangesAndRelationship) {
  struct Case {
    const char* name;
    CalibrationRecord record;
    double input, output;
    double expected, error;
  } cases[] = {
      {"linear mid-scale", Linear(), 50, 12.08, 12.0, 0.5},
      {"linear zero", Linear(), 0, 3.98, 4.0, -0.125},
      {"square root 0 % point", {{0, 50}, {4, 20}, FCI_RELTYPE_SQRT, {}}, 0, 4.0, 4.0, 0.0},
      {"square root 10 %",
       {{0, 50}, {4, 20}, FCI_RELTYPE_SQRT, {}},
       5,
       9.06,
       4 + 16 * std::sqrt(0.1),
       (9.06 - (4 + 16 * std::sqrt(0.1))) / 16 * 100},
      {"square root below its zero", {{0, 50}, {4, 20}, FCI_RELTYPE_SQRT, {}}, -0.5, 4.0, 4.0, 0.0},
      {"reversed input range", {{100, 0}, {4, 20}, FCI_RELTYPE_LINEAR, {}}, 25, 16.0, 16.0, 0.0},
      // A reversed output range: the error keeps the sign of measured minus expected.
      {"reversed output range", {{0, 100}, {20, 4}, FCI_RELTYPE_LINEAR, {}}, 25, 16.16, 16.0, 1.0},
      {"offset input range", {{-10, 10}, {0, 10}, FCI_RELTYPE_LINEAR, {}}, 0, 5.1, 5.0, 1.0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.record.points = {{c.input, c.output}};
    const host::RecordCheck check = host::CheckRecord(c.record, kLimits);
    ASSERT_EQ(check.points.size(), 1u);
    ASSERT_TRUE(check.points[0].expected.has_value());
    EXPECT_NEAR(*check.points[0].expected, c.expected, 1e-12);
    ASSERT_TRUE(check.points[0].error_pct_span.has_value());
    EXPECT_NEAR(*check.points[0].error_pct_span, c.error, 1e-9);
    EXPECT_EQ(check.worst_error, check.points[0].error_pct_span);
  }
}

TEST(Verdicts, NoVerdictWhereNoErrorCanBeComputed) {
  struct Case {
    const char* name;
    CalibrationRecord record;
    bool has_expected;
    std::string reason;
  } cases[] = {
      {"zero input span", {{50, 50}, {4, 20}, FCI_RELTYPE_LINEAR, {}}, false, "the input span is zero"},
      {"zero output span", {{0, 100}, {4, 4}, FCI_RELTYPE_LINEAR, {}}, true, "the output span is zero"},
      {"table relationship",
       {{0, 100}, {4, 20}, FCI_RELTYPE_TABLE, {}},
       false,
       "relationship 4 is neither linear nor square root"},
      {"relationship not read", {{0, 100}, {4, 20}, std::nullopt, {}}, false, "the relationship was not read"},
      {"input range not read",
       {{std::nullopt, 100}, {4, 20}, FCI_RELTYPE_LINEAR, {}},
       false,
       "the input range was not read"},
      {"output range not read",
       {{0, 100}, {4, std::nullopt}, FCI_RELTYPE_LINEAR, {}},
       false,
       "the output range was not read"},
      {"infinite range",
       {{0, INFINITY}, {4, 20}, FCI_RELTYPE_LINEAR, {}},
       false,
       "a range value is not a finite number"},
      // Finite ends whose span is beyond a double: no expected value or error can come of them.
      {"input span overflows",
       {{-1e308, 1e308}, {4, 20}, FCI_RELTYPE_LINEAR, {}},
       false,
       "the input span is too large to compute with"},
      {"output span overflows",
       {{0, 100}, {-1e308, 1e308}, FCI_RELTYPE_LINEAR, {}},
       false,
       "the output span is too large to compute with"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.record.points = {{0, 4}, {100, 20}};
    const host::RecordCheck check = host::CheckRecord(c.record, kLimits);
    EXPECT_EQ(check.verdict, Verdict::kNone);
    EXPECT_EQ(check.no_error_reason, c.reason);
    EXPECT_EQ(check.no_verdict_reason, c.reason);
    EXPECT_FALSE(check.worst_error.has_value());
    for (const host::PointCheck& point : check.points) {
      EXPECT_EQ(point.expected.has_value(), c.has_expected);
      EXPECT_FALSE(point.error_pct_span.has_value());
      EXPECT_FALSE(point.within.has_value());
    }
  }
  // A reading that is not a number gives no error for its point, and so no verdict.
  const host::RecordCheck check = host::CheckRecord(Linear({{0, 4}, {50, NAN}}), kLimits);
  EXPECT_TRUE(check.points[0].within.value_or(false));
  EXPECT_FALSE(check.points[1].error_pct_span.has_value());
  EXPECT_EQ(check.verdict, Verdict::kNone);

  // Spans a double holds, with a point far beyond them: the expected value or the error
  // overflows, and that point has none.
  const host::RecordCheck beyond =
      host::CheckRecord({{0, 1}, {0, 1e-300}, FCI_RELTYPE_LINEAR, {{0, 0}, {1, 1e-300}, {0, 1e10}}}, kLimits);
  EXPECT_TRUE(beyond.points[1].within.value_or(false));
  EXPECT_FALSE(beyond.points[2].error_pct_span.has_value());
  EXPECT_EQ(beyond.verdict, Verdict::kNone);
  const host::RecordCheck expected_overflows =
      host::CheckRecord({{0, 1}, {-1e308, 1e308 / 2}, FCI_RELTYPE_LINEAR, {{1e10, 0}}}, kLimits);
  EXPECT_FALSE(expected_overflows.points[0].error_pct_span.has_value());
  EXPECT_EQ(expected_overflows.verdict, Verdict::kNone);
}

TEST(Verdicts, RecordPassesOnlyWithEveryPointWithinTheLimit) {
  struct Case {
    const char* name;
    std::vector<host::MeasuredPoint> points;
    Verdict verdict;
  } cases[] = {
      {"exactly on the limit above", {{50, 12.08}}, Verdict::kPass},
      {"exactly on the limit below", {{50, 11.92}, {100, 19.92}}, Verdict::kPass},
      {"just beyond the limit", {{50, 12.0801}}, Verdict::kFail},
      {"one point of several beyond", {{0, 4.0}, {50, 12.0}, {100, 20.1}}, Verdict::kFail},
      {"no points", {}, Verdict::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(host::CheckRecord(Linear(c.points), kLimits).verdict, c.verdict);
  }
  EXPECT_EQ(host::CheckRecord(Linear({}), kLimits).no_verdict_reason, "no test points");
  // Without limits the errors are there, the verdicts are not.
  const host::RecordCheck unlimited = host::CheckRecord(Linear({{50, 12.2}}), std::nullopt);
  EXPECT_NEAR(unlimited.points[0].error_pct_span.value_or(0), 1.25, 1e-9);
  EXPECT_FALSE(unlimited.points[0].within.has_value());
  EXPECT_EQ(unlimited.verdict, Verdict::kNone);
}

TEST(Verdicts, TagVerdictFromAsFoundAndAsLeft) {
  const CalibrationRecord pass = Linear({{0, 4.0}, {100, 20.02}});
  const CalibrationRecord fail = Linear({{0, 4.0}, {100, 20.2}});
  const CalibrationRecord untested = Linear({});
  const CalibrationRecord no_relationship = {{0, 100}, {4, 20}, std::nullopt, {{0, 4.0}}};
  struct Case {
    const char* name;
    const CalibrationRecord* found;
    const CalibrationRecord* left;
    Verdict verdict;
    std::string reason;
  } cases[] = {
      {"passed as found and as left", &pass, &pass, Verdict::kPass, ""},
      {"passed as found, not tested as left", &pass, &untested, Verdict::kPass, ""},
      {"passed as found, no as-left record", &pass, nullptr, Verdict::kPass, ""},
      {"failed as found, passed as left", &fail, &pass, Verdict::kAdjusted, ""},
      {"failed as found and as left", &fail, &fail, Verdict::kFail, ""},
      {"passed as found, failed as left", &pass, &fail, Verdict::kFail, ""},
      {"failed as found, not tested as left", &fail, &untested, Verdict::kFail, ""},
      {"no as-found points", &untested, &pass, Verdict::kNone, "as found: no test points"},
      {"no as-found record", nullptr, &pass, Verdict::kNone, "no as-found record"},
      {"as left without a verdict", &pass, &no_relationship, Verdict::kNone, "as left: the relationship was not read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const host::TagCheck check = host::CheckTag(c.found, c.left, kLimits, "");
    EXPECT_EQ(check.verdict, c.verdict);
    EXPECT_EQ(check.no_verdict_reason, c.reason);
  }
  const host::TagCheck unlimited = host::CheckTag(&fail, &pass, std::nullopt, "PT-101 is not in tags.json");
  EXPECT_EQ(unlimited.verdict, Verdict::kNone);
  EXPECT_EQ(unlimited.no_verdict_reason, "PT-101 is not in tags.json");
  EXPECT_EQ(unlimited.as_found.no_verdict_reason, "PT-101 is not in tags.json");
  EXPECT_NEAR(unlimited.as_found.worst_error.value_or(0), 1.25, 1e-9);
}

TEST(Verdicts, AdjustmentNeededWhenAsFoundErrorsPassTheAdjustmentLimit) {
  const CalibrationLimits limits{0.25, 0.25, 0.5};
  struct Case {
    double output_at_100;
    std::optional<bool> needed;
  } cases[] = {
      {20.04, false},   // 0.25 % exactly: not beyond
      {20.0401, true},  // beyond 0.25, within 0.5
      {20.03, false},
      {20.2, true},  // beyond the maximum error too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output_at_100);
    const CalibrationRecord found = Linear({{0, 4.0}, {100, c.output_at_100}});
    EXPECT_EQ(host::CheckTag(&found, nullptr, limits, "").adjustment_needed, c.needed);
  }
  const CalibrationRecord found = Linear({{0, 4.0}});
  EXPECT_FALSE(host::CheckTag(&found, nullptr, std::nullopt, "none").adjustment_needed.has_value());
}

TagDefinition Definition(const char* name, float max_error, tagFCITESTTTYPE type = FCI_TYPE_PROPORTIONAL) {
  TagDefinition tag;
  tag.tag = std::u16string(name, name + std::char_traits<char>::length(name));
  tag.display_name = name;
  tag.has_test = true;
  tag.test.TestType = type;
  tag.test.Test = {};
  tag.test.Test.rTestPointTolerance = 0.25f;
  tag.test.Test.rAdjustmentLimit = 0.25f;
  tag.test.Test.rMaxErrorLimit = max_error;
  return tag;
}

TEST(TagLimits, FoundByExactTagNameOrNamedReason) {
  std::vector<TagDefinition> tags = {Definition("PT-101", 0.5f),
                                     Definition("FT-201", 1.0f),
                                     Definition("TWICE", 1.0f),
                                     Definition("TWICE", 2.0f),
                                     Definition("SW-1", 1.0f, FCI_TYPE_SWITCH),
                                     Definition("NEG", -1.0f)};
  TagDefinition no_test;
  no_test.tag = u"NOTEST";
  no_test.display_name = "NOTEST";
  tags.push_back(no_test);
  const host::TagLimitBook book(tags, "tags.json");
  struct Case {
    std::optional<std::string> tag;
    std::optional<double> max_error;
    std::string reason;
  } cases[] = {
      {"PT-101", 0.5, ""},
      {"FT-201", 1.0, ""},
      {"pt-101", std::nullopt, "it is not in tags.json"},
      {"PT-101 ", std::nullopt, "it is not in tags.json"},
      {"TWICE", std::nullopt, "it is named more than once in tags.json"},
      {"SW-1", std::nullopt, "its test is not proportional"},
      {"NEG", std::nullopt, "its maximum error limit is not a limit"},
      {"NOTEST", std::nullopt, "its test definition is missing"},
      {std::nullopt, std::nullopt, "the result names no tag"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag.value_or("(none)"));
    const host::LimitsLookup found = book.Find(c.tag);
    EXPECT_EQ(found.limits ? std::optional(found.limits->max_error) : std::nullopt, c.max_error);
    EXPECT_EQ(found.reason, c.reason);
  }
  EXPECT_EQ(host::TagLimitBook().Find("PT-101").reason, "no tags file was given");
}

TEST(TagLimits, AFileLimitMeansTheDecimalWrittenSoAReadingOnItPasses) {
  // 1.255 in single precision lies below 1.255; the file said 1.255.
  ASSERT_LT(static_cast<double>(1.255f), 1.255);
  EXPECT_EQ(host::DecimalOfFloat(1.255f), 1.255);
  EXPECT_EQ(host::DecimalOfFloat(0.1f), 0.1);
  const host::TagLimitBook book({Definition("PT-101", 1.255f)}, "tags.json");
  const host::LimitsLookup found = book.Find(std::string("PT-101"));
  ASSERT_TRUE(found.limits);
  // 1.255 % of the 16 mA span above 12 mA.
  const host::RecordCheck check = host::CheckRecord(Linear({{50, 12.2008}}), found.limits);
  EXPECT_EQ(check.verdict, Verdict::kPass) << *check.worst_error;
}

}  // namespace
