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
  kAdjusted,  // tags only: failed as found, passed as left
};

// "PASS", "FAIL", "ADJUSTED"; empty for kNone.
std::string VerdictName(Verdict verdict);

struct PointCheck {
  std::optional<double> expected;        // in the output unit
  std::optional<double> error_pct_span;  // (measured - expected) / |output span| * 100
  std::optional<bool> within;            // |error| within the maximum error limit
};

struct RecordCheck {
  std::vector<PointCheck> points;     // one per point of the record
  std::string no_error_reason;        // why no errors could be computed; empty when they were
  std::optional<double> worst_error;  // the error of largest magnitude, with its sign
  Verdict verdict = Verdict::kNone;   // kPass or kFail when limits and every error are known
  std::string no_verdict_reason;      // why the verdict is kNone
};

struct TagCheck {
  std::optional<CalibrationLimits> limits;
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

// Expected value, error and (with limits) the verdict of every point and of the record.
RecordCheck CheckRecord(const CalibrationRecord& record, const std::optional<CalibrationLimits>& limits);

// Both records and the tag's verdict. Without limits the errors are there and the verdicts
// are kNone, with `no_limits_reason` as their reason.
TagCheck CheckTag(const CalibrationRecord* as_found, const CalibrationRecord* as_left,
                  const std::optional<CalibrationLimits>& limits, const std::string& no_limits_reason);

}  // namespace host
