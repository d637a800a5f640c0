// Calibration verdicts: expected outputs through linear and square-root relationships, errors
// in % of span, the limits of a test definition, and the verdicts of records and tags, with
// the cases where no verdict can be given.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/calibration/tag_limits.h"
#include "host/calibration/verdicts.h"

namespace {

using host::CalibrationLimits;
using host::CalibrationRecord;
using host::Verdict;

// 0 to 100 psi in, 4 to 20 mA out, linear; points as given.
CalibrationRecord Linear(std::vector<host::MeasuredPoint> points = {}) {
  // The output span is 16 mA, so 0.16 mA is 1 % of span and 0.08 mA is 0.5 %; the readings in the
  // cases below are built on these steps. Without points the record stands for a device that was
  // not tested.
  return {{0.0, 100.0}, {4.0, 20.0}, host::Relationship::Linear(), std::move(points)};
}

// The last value, 0.5 % of span, is the maximum error that verdicts are judged by. The adjustment
// limit is 0.25 and affects adjustment_needed, not the verdict.
const CalibrationLimits kLimits{0.25, 0.25, 0.5};
const host::Relationship kLinear = host::Relationship::Linear();
const host::Relationship kSquareRoot = host::Relationship::SquareRoot();

TEST(Verdicts, ExpectedOutputAndErrorThroughTheRangesAndRelationship) {
  // Linear mid-scale: 50 of 0 to 100 is half the span, so 4 + 8 = 12 mA is expected, and 12.08 is
  // off by 0.08 / 16 = 0.5 %. Square root at 5 of 50: the root of 0.1 is about 0.316, giving about
  // 9.06 mA. An input below zero has no real root, and the expected output stays at 4 mA. With the
  // output range reversed, 16.16 against 16 must give +1 %, so the error is divided by the size of
  // the span, not its signed value.
  struct Case {
    const char* name;
    CalibrationRecord record;
    double input, output;
    double expected, error;
  } cases[] = {
      {"linear mid-scale", Linear(), 50, 12.08, 12.0, 0.5},
      {"linear zero", Linear(), 0, 3.98, 4.0, -0.125},
      {"square root 0 % point", {{0, 50}, {4, 20}, kSquareRoot, {}}, 0, 4.0, 4.0, 0.0},
      {"square root 10 %",
       {{0, 50}, {4, 20}, kSquareRoot, {}},
       5,
       9.06,
       4 + 16 * std::sqrt(0.1),
       (9.06 - (4 + 16 * std::sqrt(0.1))) / 16 * 100},
      {"square root below its zero", {{0, 50}, {4, 20}, kSquareRoot, {}}, -0.5, 4.0, 4.0, 0.0},
      {"reversed input range", {{100, 0}, {4, 20}, kLinear, {}}, 25, 16.0, 16.0, 0.0},
      // A reversed output range: the error keeps the sign of measured minus expected.
      {"reversed output range", {{0, 100}, {20, 4}, kLinear, {}}, 25, 16.16, 16.0, 1.0},
      {"offset input range", {{-10, 10}, {0, 10}, kLinear, {}}, 0, 5.1, 5.0, 1.0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The table leaves the points empty and the single point is put in here, which is why the
    // cases are not const.
    c.record.points = {{c.input, c.output}};
    const host::RecordCheck check = host::CheckRecord(c.record, kLimits);
    ASSERT_EQ(check.points.size(), 1u);
    ASSERT_TRUE(check.points[0].expected.has_value());
    EXPECT_NEAR(*check.points[0].expected, c.expected, 1e-12);
    ASSERT_TRUE(check.points[0].error_pct_span.has_value());
    EXPECT_NEAR(*check.points[0].error_pct_span, c.error, 1e-9);
    // With one point the worst error is that point's own, sign included: the linear zero case
    // expects -0.125, not 0.125.
    EXPECT_EQ(check.worst_error, check.points[0].error_pct_span);
  }
}

TEST(Verdicts, NoVerdictWhereNoErrorCanBeComputed) {
  // has_expected separates the zero output span from the rest. There the expected output can still
  // be computed, 4 mA at either input, but an error in % of a zero span cannot. In the other cases
  // the calculation already fails at the expected value.
  struct Case {
    const char* name;
    CalibrationRecord record;
    bool has_expected;
    std::string reason;
  } cases[] = {
      {"zero input span", {{50, 50}, {4, 20}, kLinear, {}}, false, "the input span is zero"},
      {"zero output span", {{0, 100}, {4, 4}, kLinear, {}}, true, "the output span is zero"},
      {"table relationship",
       {{0, 100}, {4, 20}, host::Relationship::Other(4), {}},
       false,
       "relationship 4 is neither linear nor square root"},
      {"relationship not read", {{0, 100}, {4, 20}, std::nullopt, {}}, false, "the relationship was not read"},
      {"input range not read", {{std::nullopt, 100}, {4, 20}, kLinear, {}}, false, "the input range was not read"},
      {"output range not read", {{0, 100}, {4, std::nullopt}, kLinear, {}}, false, "the output range was not read"},
      {"infinite range", {{0, INFINITY}, {4, 20}, kLinear, {}}, false, "a range value is not a finite number"},
      // Finite ends whose span is beyond a double: no expected value or error can come of them.
      {"input span overflows",
       {{-1e308, 1e308}, {4, 20}, kLinear, {}},
       false,
       "the input span is too large to compute with"},
      {"output span overflows",
       {{0, 100}, {-1e308, 1e308}, kLinear, {}},
       false,
       "the output span is too large to compute with"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both points would be free of error on a sound 0 to 100, 4 to 20 linear record, so in those
    // cases the missing verdict comes from the fault in the ranges or relationship.
    c.record.points = {{0, 4}, {100, 20}};
    const host::RecordCheck check = host::CheckRecord(c.record, kLimits);
    EXPECT_EQ(check.verdict, Verdict::kNone);
    EXPECT_EQ(check.no_error_reason, c.reason);
    // The reason for having no errors is passed on as the reason for having no verdict.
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
  // The first point is judged as usual; the unreadable second one is enough to withhold the
  // verdict of the whole record. value_or(false) makes an absent answer fail the check.
  EXPECT_TRUE(check.points[0].within.value_or(false));
  EXPECT_FALSE(check.points[1].error_pct_span.has_value());
  EXPECT_EQ(check.verdict, Verdict::kNone);

  // Spans a double holds, with a point far beyond them: the expected value or the error
  // overflows, and that point has none.
  const host::RecordCheck beyond =
      host::CheckRecord({{0, 1}, {0, 1e-300}, kLinear, {{0, 0}, {1, 1e-300}, {0, 1e10}}}, kLimits);
  // The second point sits exactly at the top of both ranges. The third is 1e10 away from an
  // expected 0, and 1e10 / 1e-300 is 1e310, beyond the largest double of about 1.8e308.
  EXPECT_TRUE(beyond.points[1].within.value_or(false));
  EXPECT_FALSE(beyond.points[2].error_pct_span.has_value());
  EXPECT_EQ(beyond.verdict, Verdict::kNone);
  const host::RecordCheck expected_overflows =
      host::CheckRecord({{0, 1}, {-1e308, 1e308 / 2}, kLinear, {{1e10, 0}}}, kLimits);
  // Here the span of 1.5e308 still fits a double, but an input of 1e10 on a range of 0 to 1
  // multiplies it by 1e10.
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
  // The edge readings 12.08, 11.92 and 19.92 are each 0.08 mA off, exactly 0.5 %, and must pass
  // although these decimals have no exact binary form. 12.0801 is about 0.5006 % off and must
  // fail, so any allowance for rounding has to stay far smaller than that step.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(host::CheckRecord(Linear(c.points), kLimits).verdict, c.verdict);
  }
  // An empty point list must not pass on the ground that no point was beyond the limit.
  EXPECT_EQ(host::CheckRecord(Linear({}), kLimits).no_verdict_reason, "no test points");
  // Without limits the errors are there, the verdicts are not.
  const host::RecordCheck unlimited = host::CheckRecord(Linear({{50, 12.2}}), std::nullopt);
  // 12.2 against 12 mA is 0.2 / 16 = 1.25 % of span, an error that limits of 0.5 % would fail.
  EXPECT_NEAR(unlimited.points[0].error_pct_span.value_or(0), 1.25, 1e-9);
  EXPECT_FALSE(unlimited.points[0].within.has_value());
  EXPECT_EQ(unlimited.verdict, Verdict::kNone);
}

TEST(Verdicts, TagVerdictFromAsFoundAndAsLeft) {
  // At 100 psi 20 mA is expected: 20.02 is 0.125 % off and passes, 20.2 is 1.25 % off and fails.
  const CalibrationRecord pass = Linear({{0, 4.0}, {100, 20.02}});
  const CalibrationRecord fail = Linear({{0, 4.0}, {100, 20.2}});
  const CalibrationRecord untested = Linear({});
  const CalibrationRecord no_relationship = {{0, 100}, {4, 20}, std::nullopt, {{0, 4.0}}};
  // The records are held by pointer so that null can stand for a record that does not exist, as
  // opposed to one without points. As left, both let the as-found verdict stand; as found, both
  // prevent a verdict, each with its own reason.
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
  // A tested as-left record decides between pass and fail, and the as-found verdict then turns a
  // pass into kAdjusted if the device had failed before. An as-left record that has points but
  // cannot be judged blocks the tag verdict, even after a pass as found.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const host::TagCheck check = host::CheckTag(c.found, c.left, kLimits, "");
    EXPECT_EQ(check.verdict, c.verdict);
    EXPECT_EQ(check.no_verdict_reason, c.reason);
  }
  // The last argument is the caller's explanation for missing limits. It comes back as the reason
  // of both the tag and its as-found record, while the errors are computed all the same.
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
  // The reading at 100 psi decides: 20.04 is 0.04 / 16 = 0.25 % off, while 20.0401 is about 0.2506
  // %. The as-left record is null, so the answer rests on the as-found errors alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output_at_100);
    const CalibrationRecord found = Linear({{0, 4.0}, {100, c.output_at_100}});
    EXPECT_EQ(host::CheckTag(&found, nullptr, limits, "").adjustment_needed, c.needed);
  }
  const CalibrationRecord found = Linear({{0, 4.0}});
  // Without limits the answer is absent rather than false, as there is nothing to compare the
  // errors with.
  EXPECT_FALSE(host::CheckTag(&found, nullptr, std::nullopt, "none").adjustment_needed.has_value());
}

// The maximum error limit 0.5 % of span with an expanded uncertainty of 0.1: under the guarded
// rule the acceptance zone is +-0.4, the uncertainty band 0.4 to 0.6 either side.
TEST(DecisionRules, PointVerdictsAtTheEdgesOfTheZoneAndTheBand) {
  // The uncertainty is in % of span, like the limits. The simple rule is given one too, to show
  // that it does not move the limit. With 0.5 the guarded zone shrinks to 0.5 - 0.5 = 0; with 0
  // the band vanishes and the limit alone decides.
  const host::DecisionRule simple{host::DecisionRule::Kind::kSimpleAcceptance, 0.1};
  const host::DecisionRule guarded{host::DecisionRule::Kind::kGuardedAcceptance, 0.1};
  const host::DecisionRule guarded_wide{host::DecisionRule::Kind::kGuardedAcceptance, 0.5};
  const host::DecisionRule guarded_none{host::DecisionRule::Kind::kGuardedAcceptance, 0.0};
  // In mA, the zone's edge of 0.4 % is 0.064 from 12, the limit 0.08 and the band's outer edge of
  // 0.6 % 0.096. The readings ending in 0016 lie 0.0000016 mA, or 0.00001 % of span, past an edge.
  // Both edges belong to the better side: the zone's edge passes and the band's outer edge is
  // still conditional.
  struct Case {
    const char* name;
    double output_at_50;  // 12 mA expected; 0.16 mA is 1 % of span
    const host::DecisionRule* rule;
    Verdict verdict;
  } cases[] = {
      {"guarded: no error", 12.0, &guarded, Verdict::kPass},
      {"guarded: exactly on the zone's edge above", 12.064, &guarded, Verdict::kPass},
      {"guarded: exactly on the zone's edge below", 11.936, &guarded, Verdict::kPass},
      {"guarded: just past the zone, inside the band", 12.0640016, &guarded, Verdict::kConditional},
      {"guarded: on the limit itself", 12.08, &guarded, Verdict::kConditional},
      {"guarded: beyond the limit, inside the band, below", 11.912, &guarded, Verdict::kConditional},
      {"guarded: exactly on the band's outer edge", 12.096, &guarded, Verdict::kConditional},
      {"guarded: just beyond the band", 12.0960016, &guarded, Verdict::kFail},
      {"guarded with U = 0 is simple acceptance: on the limit", 12.08, &guarded_none, Verdict::kPass},
      {"guarded with U = 0 is simple acceptance: past it", 12.0800016, &guarded_none, Verdict::kFail},
      {"guarded, U as large as the limit: only no error passes", 12.0, &guarded_wide, Verdict::kPass},
      {"guarded, U as large as the limit: any error is conditional", 12.0016, &guarded_wide, Verdict::kConditional},
      {"simple with U stated: on the limit", 12.08, &simple, Verdict::kPass},
      {"simple with U stated: inside the band beyond the limit", 12.0816, &simple, Verdict::kFail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const host::RecordCheck check = host::CheckRecord(Linear({{50, c.output_at_50}}), kLimits, *c.rule);
    ASSERT_EQ(check.points.size(), 1u);
    EXPECT_EQ(check.points[0].verdict, c.verdict);
    EXPECT_EQ(check.verdict, c.verdict);
    // Whether the error lies within the limit itself is told apart from the verdict.
    EXPECT_EQ(check.points[0].within, std::fabs(c.output_at_50 - 12.0) <= 0.08 + 1e-12);
  }
}

TEST(DecisionRules, RecordAndTagVerdictsWithConditionalPoints) {
  const host::DecisionRule guarded{host::DecisionRule::Kind::kGuardedAcceptance, 0.1};
  const CalibrationRecord pass = Linear({{0, 4.0}, {100, 20.0}});
  // 20.08 is 0.5 % off, inside the band from 0.4 to 0.6. The failing record also holds a
  // conditional point, 12.08 at 50 psi, so it shows that one failed point outweighs a conditional
  // one.
  const CalibrationRecord conditional = Linear({{0, 4.0}, {100, 20.08}});
  const CalibrationRecord fail = Linear({{0, 4.0}, {50, 12.08}, {100, 20.2}});
  const CalibrationRecord untested = Linear({});
  struct Case {
    const char* name;
    const CalibrationRecord* found;
    const CalibrationRecord* left;
    Verdict verdict;
  } cases[] = {
      {"conditional as found, not tested as left", &conditional, &untested, Verdict::kConditional},
      {"conditional as found, passed as left", &conditional, &pass, Verdict::kPass},
      {"failed as found, conditional as left", &fail, &conditional, Verdict::kConditional},
      {"failed as found, passed as left", &fail, &pass, Verdict::kAdjusted},
      {"passed as found, failed as left", &pass, &fail, Verdict::kFail},
      {"a conditional point and a failed one: the record fails", &fail, nullptr, Verdict::kFail},
  };
  // A conditional as-found result followed by a pass as left is a plain pass; kAdjusted is kept
  // for a device that failed as found. A conditional as-left result stays conditional even after a
  // failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const host::TagCheck check = host::CheckTag(c.found, c.left, kLimits, "", guarded);
    EXPECT_EQ(check.verdict, c.verdict);
    // The limit less the uncertainty, 0.5 - 0.1, is reported whatever the verdict.
    EXPECT_EQ(check.acceptance_limit, 0.4);
  }
  EXPECT_EQ(host::CheckRecord(conditional, kLimits, guarded).verdict, Verdict::kConditional);
  EXPECT_FALSE(host::CheckTag(&pass, nullptr, kLimits, "").acceptance_limit.has_value())
      << "simple acceptance has no zone of its own";
}

TEST(DecisionRules, ARuleThatCannotJudgeGivesNoVerdictButKeepsTheErrors) {
  const CalibrationRecord found = Linear({{0, 4.0}, {100, 20.2}});
  // The simple rule does not use the uncertainty to judge, yet a NaN there is refused all the
  // same. For the guarded rule a missing uncertainty and a negative one give different reasons.
  struct Case {
    host::DecisionRule rule;
    std::string reason;
  } cases[] = {
      {{host::DecisionRule::Kind::kGuardedAcceptance, std::nullopt},
       "the guarded acceptance rule needs a measurement uncertainty, and none was given"},
      {{host::DecisionRule::Kind::kGuardedAcceptance, -0.1},
       "the measurement uncertainty is not a number of 0 or more"},
      {{host::DecisionRule::Kind::kSimpleAcceptance, NAN}, "the measurement uncertainty is not a number of 0 or more"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    // The same text appears in the tag and record results below, so a caller can test a rule up
    // front and show the reason a check would give.
    EXPECT_EQ(host::DecisionRuleProblem(c.rule), c.reason);
    const host::TagCheck check = host::CheckTag(&found, nullptr, kLimits, "", c.rule);
    EXPECT_EQ(check.verdict, Verdict::kNone);
    EXPECT_EQ(check.no_verdict_reason, c.reason);
    EXPECT_EQ(check.as_found.no_verdict_reason, c.reason);
    // This point is 1.25 % off and would fail under a usable rule; here it gets no verdict rather
    // than a fail.
    EXPECT_EQ(check.as_found.points[1].verdict, Verdict::kNone);
    EXPECT_NEAR(check.as_found.worst_error.value_or(0), 1.25, 1e-9);
    EXPECT_EQ(check.adjustment_needed, true) << "the errors still tell that the device needs adjusting";
  }
  for (const char* key : {"simple", "guarded"}) EXPECT_EQ(host::DecisionRuleKey(*host::DecisionRuleOfKey(key)), key);
  // Keys are matched by case, and an unknown one gives an empty result instead of a default rule.
  EXPECT_FALSE(host::DecisionRuleOfKey("Guarded").has_value());
}

TEST(TagLimits, AFileLimitMeansTheDecimalWrittenSoAReadingOnItPasses) {
  // 1.255 in single precision lies below 1.255; the file said 1.255.
  ASSERT_LT(static_cast<double>(1.255f), 1.255);
  // Widening a float to double keeps its rounding error, so the limit would sit slightly under the
  // number written in the file. DecimalOfFloat returns the double of that written decimal instead.
  EXPECT_EQ(host::DecimalOfFloat(1.255f), 1.255);
  EXPECT_EQ(host::DecimalOfFloat(0.1f), 0.1);
  const host::LimitsLookup found = host::LimitsOfTest(0.25f, 0.25f, 1.255f);
  ASSERT_TRUE(found.limits);
  // 1.255 % of the 16 mA span above 12 mA.
  const host::RecordCheck check = host::CheckRecord(Linear({{50, 12.2008}}), found.limits);
  EXPECT_EQ(check.verdict, Verdict::kPass) << *check.worst_error;
}

}  // namespace
