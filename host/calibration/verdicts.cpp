/*
 * Takes a calibration from ranges and readings to a verdict, one level at a time: ExpectedOutput
 * gives the ideal value of a point, CheckRecord turns points into errors and a record verdict, and
 * CheckTag weighs the as-found record against the as-left one. Problems travel as text, where an
 * empty string means that there is none, and the checks for them run before the values they cover
 * are used. Errors are computed even without limits or a usable rule; only the verdicts need both.
 * The functions share no state.
 */
#include "host/calibration/verdicts.h"

#include <cmath>
#include <limits>

namespace host {

namespace {

bool Finite(const std::optional<double>& value) { return value && std::isfinite(*value); }

// Why no error can be computed for any point of the record, or empty when it can.
std::string RecordProblem(const CalibrationRecord& record) {
  // The order of these checks matters: presence comes first, then finiteness, and only then are
  // the ends dereferenced and subtracted.
  if (!record.input.lower || !record.input.upper) return "the input range was not read";
  if (!record.output.lower || !record.output.upper) return "the output range was not read";
  if (!Finite(record.input.lower) || !Finite(record.input.upper) || !Finite(record.output.lower) ||
      !Finite(record.output.upper)) {
    return "a range value is not a finite number";
  }
  if (!record.relationship) return "the relationship was not read";
  if (record.relationship->kind == Relationship::Kind::kOther) {
    return "relationship " + std::to_string(record.relationship->code) + " is neither linear nor square root";
  }
  if (*record.input.upper == *record.input.lower) return "the input span is zero";
  // ExpectedOutput compares against this exact text, so a change of wording here must be made
  // there too.
  if (*record.output.upper == *record.output.lower) return "the output span is zero";
  // Ends a double holds whose difference it does not (ranges of +-1e308): every fraction and
  // error through that span would be 0, infinite or not a number.
  if (!std::isfinite(*record.input.upper - *record.input.lower)) return "the input span is too large to compute with";
  if (!std::isfinite(*record.output.upper - *record.output.lower)) {
    return "the output span is too large to compute with";
  }
  return "";
}

// Works on the magnitude, so the sign of the error is irrelevant. A limit below zero by more than
// the margin admits no error, not even 0, and a NaN error is within nothing.
bool Within(double error, double limit) { return std::fabs(error) <= limit + kLimitMarginPct; }

}  // namespace

std::string VerdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::kPass: return "PASS";
    case Verdict::kFail: return "FAIL";
    case Verdict::kAdjusted: return "ADJUSTED";
    case Verdict::kConditional: return "CONDITIONAL";
    case Verdict::kNone: break;
  }
  return "";
}

std::string DecisionRuleKey(DecisionRule::Kind kind) {
  return kind == DecisionRule::Kind::kGuardedAcceptance ? "guarded" : "simple";
}

std::optional<DecisionRule::Kind> DecisionRuleOfKey(const std::string& key) {
  if (key == "simple") return DecisionRule::Kind::kSimpleAcceptance;
  if (key == "guarded") return DecisionRule::Kind::kGuardedAcceptance;
  return std::nullopt;
}

std::string DecisionRuleProblem(const DecisionRule& rule) {
  // Written as a negated "finite and at least 0" so that NaN, for which comparisons are false, is
  // refused along with infinities and negatives.
  if (rule.uncertainty && !(std::isfinite(*rule.uncertainty) && *rule.uncertainty >= 0))
    return "the measurement uncertainty is not a number of 0 or more";
  if (rule.kind == DecisionRule::Kind::kGuardedAcceptance && !rule.uncertainty)
    return "the guarded acceptance rule needs a measurement uncertainty, and none was given";
  return "";
}

Verdict PointVerdict(double error, double limit, const DecisionRule& rule) {
  if (rule.kind == DecisionRule::Kind::kSimpleAcceptance) return Within(error, limit) ? Verdict::kPass : Verdict::kFail;
  const double uncertainty = rule.uncertainty.value_or(0);
  if (Within(error, limit - uncertainty)) return Verdict::kPass;
  return Within(error, limit + uncertainty) ? Verdict::kConditional : Verdict::kFail;
}

// Maps the input to a fraction of its span and that fraction onto the output span. For input 0 to
// 100 and output 4 to 20, an input of 50 gives 0.5 and so 12 when linear; with a square root, an
// input of 25 gives 0.25, then 0.5, and also 12.
std::optional<double> ExpectedOutput(const CalibrationRecord& record, double input, std::string& reason) {
  reason = RecordProblem(record);
  // A zero output span still gives an expected value (its lower end); only the error needs
  // the span.
  if (reason == "the output span is zero") reason.clear();
  if (!reason.empty()) return std::nullopt;
  if (!std::isfinite(input)) {
    reason = "the applied input is not a finite number";
    return std::nullopt;
  }
  // RecordProblem has established by now that all four ends are present and finite and that the
  // input span is not zero. Reversed ranges work too: from 100 down to 0, an input of 25 is the
  // fraction 0.75.
  const double in_low = *record.input.lower, in_high = *record.input.upper;
  const double out_low = *record.output.lower, out_high = *record.output.upper;
  double fraction = (input - in_low) / (in_high - in_low);
  // A square-root device gives no flow below its zero: the lower output value.
  if (record.relationship->kind == Relationship::Kind::kSquareRoot) fraction = fraction > 0 ? std::sqrt(fraction) : 0.0;
  const double expected = out_low + fraction * (out_high - out_low);
  // An input far beyond its range can carry the value past what a double holds.
  if (!std::isfinite(expected)) {
    reason = "the expected output is too large to compute with";
    return std::nullopt;
  }
  return expected;
}

RecordCheck CheckRecord(const CalibrationRecord& record, const std::optional<CalibrationLimits>& limits,
                        const DecisionRule& rule) {
  RecordCheck check;
  const std::string rule_problem = DecisionRuleProblem(rule);
  const bool judged = limits && rule_problem.empty();
  check.no_error_reason = RecordProblem(record);
  // The magnitude of the span is used so that a positive error means a reading above the expected
  // value even when the output range is reversed. A span of 0 does no harm below, because
  // no_error_reason is then already set and the quotient is discarded.
  const double span =
      record.output.upper && record.output.lower ? std::fabs(*record.output.upper - *record.output.lower) : 0.0;
  bool every_error = true;
  Verdict worst = Verdict::kPass;
  for (const MeasuredPoint& point : record.points) {
    PointCheck result;
    std::string reason;
    result.expected = ExpectedOutput(record, point.input, reason);
    // A reading of 12.08 where 12 is expected, on a span of 16, is an error of 0.08 / 16 * 100 =
    // 0.5 %.
    const double error =
        result.expected ? (point.output - *result.expected) / span * 100.0 : std::numeric_limits<double>::quiet_NaN();
    if (result.expected && check.no_error_reason.empty() && std::isfinite(point.output) && std::isfinite(error)) {
      result.error_pct_span = error;
      // The strict comparison keeps the earlier of two errors of equal magnitude, with its sign.
      if (!check.worst_error || std::fabs(error) > std::fabs(*check.worst_error)) check.worst_error = error;
      if (limits) result.within = Within(error, limits->max_error);
      if (judged) {
        result.verdict = PointVerdict(error, limits->max_error, rule);
        // The verdict only gets worse: a failure replaces anything, while a conditional point
        // replaces only a pass and so cannot hide an earlier failure.
        if (result.verdict == Verdict::kFail || (result.verdict == Verdict::kConditional && worst == Verdict::kPass))
          worst = result.verdict;
      }
    } else {
      every_error = false;
      // The first reason found is kept, so a problem of the whole record is not overwritten by
      // that of a single point.
      if (check.no_error_reason.empty()) {
        check.no_error_reason = !reason.empty()                ? reason
                                : !std::isfinite(point.output) ? "a reading is not a finite number"
                                                               : "an error is too large to compute with";
      }
    }
    // Points without an error are added too, which keeps the results at the same indexes as the
    // record's points.
    check.points.push_back(result);
  }

  // The empty-points test is essential: with no points the loop leaves `worst` at PASS and
  // `every_error` true, and an untested record would pass.
  if (!limits) {
    check.no_verdict_reason = "no limits";
  } else if (!rule_problem.empty()) {
    check.no_verdict_reason = rule_problem;
  } else if (record.points.empty()) {
    check.no_verdict_reason = "no test points";
  } else if (!every_error) {
    check.no_verdict_reason = check.no_error_reason;
  } else {
    check.verdict = worst;
  }
  return check;
}

// A null record means there is none, and its RecordCheck keeps its defaults. Both records are
// judged separately first, and the tag's verdict is then drawn from the two results.
TagCheck CheckTag(const CalibrationRecord* as_found, const CalibrationRecord* as_left,
                  const std::optional<CalibrationLimits>& limits, const std::string& no_limits_reason,
                  const DecisionRule& rule) {
  TagCheck check;
  check.limits = limits;
  check.rule = rule;
  const std::string rule_problem = DecisionRuleProblem(rule);
  // A guarded rule without a problem is sure to have an uncertainty, so the dereference holds. The
  // result can be negative: limit 0.5 less uncertainty 0.6 gives -0.1, and then no error passes.
  if (limits && rule_problem.empty() && rule.kind == DecisionRule::Kind::kGuardedAcceptance)
    check.acceptance_limit = limits->max_error - *rule.uncertainty;
  if (!limits) check.no_limits_reason = no_limits_reason.empty() ? "no limits" : no_limits_reason;
  if (as_found != nullptr) check.as_found = CheckRecord(*as_found, limits, rule);
  if (as_left != nullptr) check.as_left = CheckRecord(*as_left, limits, rule);
  if (!limits) {
    // Replaces the general "no limits" from CheckRecord with the caller's reason, and gives it to
    // a record that was not there as well.
    check.as_found.no_verdict_reason = check.as_left.no_verdict_reason = check.no_limits_reason;
  }
  check.as_left_tested = as_left != nullptr && !as_left->points.empty();

  // Whether the device needs adjusting depends on its errors alone, whatever the rule.
  if (limits && as_found != nullptr && !check.as_found.points.empty() && check.as_found.no_error_reason.empty()) {
    bool exceeded = false;
    // An empty no_error_reason means that every point got an error, which is what allows the
    // dereference in the loop.
    for (const PointCheck& point : check.as_found.points) {
      exceeded = exceeded || !Within(*point.error_pct_span, limits->adjustment_limit);
    }
    check.adjustment_needed = exceeded;
  }

  const Verdict found = check.as_found.verdict;
  const Verdict left = check.as_left.verdict;
  // The reasons go from general to particular, so the first obstacle is the one named. The
  // as-found record must have a verdict even when the as-left one was tested, since without it
  // nobody could tell PASS from ADJUSTED.
  if (!limits) {
    check.no_verdict_reason = check.no_limits_reason;
  } else if (!rule_problem.empty()) {
    check.no_verdict_reason = rule_problem;
  } else if (as_found == nullptr) {
    check.no_verdict_reason = "no as-found record";
  } else if (found == Verdict::kNone) {
    check.no_verdict_reason = "as found: " + check.as_found.no_verdict_reason;
  } else if (check.as_left_tested && left == Verdict::kNone) {
    check.no_verdict_reason = "as left: " + check.as_left.no_verdict_reason;
  } else if (check.as_left_tested) {
    // The device is judged as it was left; ADJUSTED tells that it had to be.
    check.verdict = left != Verdict::kPass ? left : found == Verdict::kFail ? Verdict::kAdjusted : Verdict::kPass;
  } else {
    check.verdict = found;
  }
  return check;
}

}  // namespace host
