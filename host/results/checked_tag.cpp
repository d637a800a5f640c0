/*
 * Judges uploaded tags against their limits. A tag's as-found and as-left results are turned into
 * calibration records, with the driver's markers in the range ends and the relationship replaced
 * by empty values, and CheckTag works out the verdicts from those records, the limits and the
 * decision rule. CheckUploadedTags does this for a batch and hands the tags one by one to
 * CheckUploadedTag, which also serves a caller that already has the limits.
 */
#include "host/results/checked_tag.h"

#include <chrono>
#include <cstdio>

#include "host/results/result_values.h"

namespace host {

namespace {

std::optional<double> Read(double value) {
  if (IsNoValue(value)) return std::nullopt;
  return value;
}

}  // namespace

CalibrationRecord CalibrationRecordOf(const UploadedResult& result) {
  CalibrationRecord record;
  record.input = {Read(result.input_lrv), Read(result.input_urv)};
  record.output = {Read(result.output_lrv), Read(result.output_urv)};
  // The no-unit marker leaves the relationship unset, while an unfamiliar code is kept as Other,
  // so the two stay distinguishable.
  if (result.relationship == FCI_RELTYPE_LINEAR) {
    record.relationship = Relationship::Linear();
  } else if (result.relationship == FCI_RELTYPE_SQRT) {
    record.relationship = Relationship::SquareRoot();
  } else if (!IsNoUnit(result.relationship)) {
    record.relationship = Relationship::Other(result.relationship);
  }
  for (const UploadedPoint& point : result.points) record.points.push_back({point.input, point.output});
  return record;
}

CheckedTag CheckUploadedTag(UploadedTag tag, const LimitsLookup& limits, const DecisionRule& rule) {
  // The tag is moved first, so the results below must be read through checked.tag and not through
  // the parameter.
  CheckedTag checked{std::move(tag), {}};
  const std::optional<CalibrationRecord> found =
      checked.tag.as_found ? std::optional(CalibrationRecordOf(*checked.tag.as_found)) : std::nullopt;
  const std::optional<CalibrationRecord> left =
      checked.tag.as_left ? std::optional(CalibrationRecordOf(*checked.tag.as_left)) : std::nullopt;
  // A null pointer stands for a record the tag does not have.
  checked.check = CheckTag(found ? &*found : nullptr, left ? &*left : nullptr, limits.limits, limits.reason, rule);
  return checked;
}

std::vector<CheckedTag> CheckUploadedTags(std::vector<UploadedTag> tags, const TagLimitBook& book,
                                          const DecisionRule& rule) {
  std::vector<CheckedTag> checked;
  for (UploadedTag& tag : tags) {
    // The lookup needs the tag's name, so it comes before the move.
    const LimitsLookup limits = book.Find(tag.tag);
    checked.push_back(CheckUploadedTag(std::move(tag), limits, rule));
  }
  return checked;
}

bool AnyDeviceFailed(const std::vector<CheckedTag>& tags) {
  for (const CheckedTag& tag : tags) {
    if (tag.check.verdict == Verdict::kFail) return true;
  }
  return false;
}

std::string UtcTimestampNow() {
  using namespace std::chrono;
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date(day);
  const hh_mm_ss time(now - day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

}  // namespace host
