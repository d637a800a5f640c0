// Calibration verdicts: what a calibration-management host concludes from an uploaded result.
// For every point the output the device should have given for the applied input, through the
// record's ranges and relationship, and the error as a percentage of the output span; per
// record and per tag whether the device is within the limits of its test definition. The rule
// is written out in the README ("Calibration verdicts"); this file is that rule and nothing
// else, with no knowledge of the driver or of files.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace host {

// Limits of a test definition, each in % of the output span.
struct CalibrationLimits {
  double point_tolerance = 0;   // how far the applied input may stray from its test point (shown only)
  double adjustment_limit = 0;  // as-found errors above it call for an adjustment
  double max_error = 0;         // every point within it: PASS
};

// A range end the record did not give is empty.
struct CalibrationRange {
  std::optional<double> lower;
  std::optional<double> upper;
};

struct MeasuredPoint {
  double input = 0;   // the applied input, in the input unit
  double output = 0;  // the device's reading, in the output unit
};

// How a record's output follows its input. The rule computes two of them; another keeps the
// code the record gave it, to name it in the reason why no error can be computed.
struct Relationship {
  enum class Kind { kLinear, kSquareRoot, kOther };
  Kind kind = Kind::kLinear;
  int code = 0;  // of a relationship of another kind

  static Relationship Linear() { return {Kind::kLinear, 0}; }
  static Relationship SquareRoot() { return {Kind::kSquareRoot, 0}; }
  static Relationship Other(int code) { return {Kind::kOther, code}; }
};

// One record (as found or as left) as the verdicts need it. `relationship` is empty when the
// record did not give one.
struct CalibrationRecord {
  CalibrationRange input;
  CalibrationRange output;
  std::optional<Relationship> relationship;
  std::vector<MeasuredPoint> points;
};

enum class Verdict {
  kNone,  // no verdict: see the reason beside it
  kPass,
  kFail,
  kAdjusted,     // tags only: failed as found, passed as left
  kConditional,  // guarded acceptance: within the uncertainty of the limit, conformity not stated
};

// "PASS", "FAIL", "ADJUSTED", "CONDITIONAL"; empty for kNone.
std::string VerdictName(Verdict verdict);

// How a verdict is reached from a point's error, the maximum error limit L and the expanded
// measurement uncertainty U (k = 2, in % of span like the limits).
//   simple acceptance: |error| <= L passes, else fails; U, when given, is stated only.
//   guarded acceptance (guard band w = U): |error| <= L - U passes; L - U < |error| <= L + U is
//     CONDITIONAL (the error lies within U of the limit, on either side, so neither conformity
//     nor its absence can be stated); |error| > L + U fails. Without U it gives no verdict.
struct DecisionRule {
  enum class Kind { kSimpleAcceptance, kGuardedAcceptance };
  Kind kind = Kind::kSimpleAcceptance;
  std::optional<double> uncertainty;  // expanded, k = 2, in % of the output span; empty: not evaluated
};

// "simple" and "guarded", the names files and settings use.
std::string DecisionRuleKey(DecisionRule::Kind kind);
std::optional<DecisionRule::Kind> DecisionRuleOfKey(const std::string& key);

// Why `rule` cannot give verdicts (a guarded rule without an uncertainty, an uncertainty that
// is negative or not a number); empty when it can.
std::string DecisionRuleProblem(const DecisionRule& rule);

struct PointCheck {
  std::optional<double> expected;        // in the output unit
  std::optional<double> error_pct_span;  // (measured - expected) / |output span| * 100
  std::optional<bool> within;            // |error| within the maximum error limit
  Verdict verdict = Verdict::kNone;      // PASS, FAIL or (guarded) CONDITIONAL under the rule
};

struct RecordCheck {
  std::vector<PointCheck> points;     // one per point of the record
  std::string no_error_reason;        // why no errors could be computed; empty when they were
  std::optional<double> worst_error;  // the error of largest magnitude, with its sign
  // PASS when every point passes, FAIL when one fails, else CONDITIONAL; kNone unless limits
  // and every error are known.
  Verdict verdict = Verdict::kNone;
  std::string no_verdict_reason;  // why the verdict is kNone
};

struct TagCheck {
  std::optional<CalibrationLimits> limits;
  DecisionRule rule;
  // The largest |error| that passes under the guarded rule (limit less the uncertainty);
  // empty under simple acceptance or without limits.
  std::optional<double> acceptance_limit;
  std::string no_limits_reason;  // why there are no limits, when there are none
  RecordCheck as_found;
  RecordCheck as_left;
  bool as_left_tested = false;  // the as-left record holds points
  Verdict verdict = Verdict::kNone;
  std::string no_verdict_reason;
  // The as-found errors went beyond the adjustment limit; empty without limits or errors.
  std::optional<bool> adjustment_needed;
};

// A margin for rounding: an error that lies on a limit up to this many percentage points
// counts as on the limit.
inline constexpr double kLimitMarginPct = 1e-9;

// The output the record's ranges and relationship give for `input`; empty, with `reason`
// saying why, when it cannot be computed.
std::optional<double> ExpectedOutput(const CalibrationRecord& record, double input, std::string& reason);

// The verdict of one error under the rule and the maximum error limit `limit`. The rule must
// be usable (DecisionRuleProblem empty).
Verdict PointVerdict(double error, double limit, const DecisionRule& rule);

// Expected value, error and (with limits and a usable rule) the verdict of every point and of
// the record.
RecordCheck CheckRecord(const CalibrationRecord& record, const std::optional<CalibrationLimits>& limits,
                        const DecisionRule& rule = {});

// Both records and the tag's verdict. Without limits the errors are there and the verdicts
// are kNone, with `no_limits_reason` as their reason; likewise with a rule that cannot give
// verdicts. As left PASS after as found FAIL is ADJUSTED; a CONDITIONAL as left makes the tag
// CONDITIONAL, an as-found CONDITIONAL followed by as left PASS makes it PASS.
TagCheck CheckTag(const CalibrationRecord* as_found, const CalibrationRecord* as_left,
                  const std::optional<CalibrationLimits>& limits, const std::string& no_limits_reason,
                  const DecisionRule& rule = {});

}  // namespace host
