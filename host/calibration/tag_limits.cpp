#include "host/calibration/tag_limits.h"

#include <charconv>
#include <cmath>

namespace host {

namespace {

LimitsLookup LimitsOf(const TagDefinition& tag) {
  if (!tag.has_test) return {std::nullopt, "its test definition is missing"};
  if (tag.test.TestType != FCI_TYPE_PROPORTIONAL) return {std::nullopt, "its test is not proportional"};
  const tagFCI_TEST_PROPORTIONAL& test = tag.test.Test;
  CalibrationLimits limits{DecimalOfFloat(test.rTestPointTolerance), DecimalOfFloat(test.rAdjustmentLimit),
                           DecimalOfFloat(test.rMaxErrorLimit)};
  for (const auto& [name, value] :
       {std::pair{"point tolerance", limits.point_tolerance}, std::pair{"adjustment limit", limits.adjustment_limit},
        std::pair{"maximum error limit", limits.max_error}}) {
    if (!std::isfinite(value) || value < 0) return {std::nullopt, std::string("its ") + name + " is not a limit"};
  }
  return {limits, ""};
}

}  // namespace

double DecimalOfFloat(float value) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, value);
  double decimal = value;
  if (written.ec == std::errc{}) std::from_chars(text, written.ptr, decimal);
  return decimal;
}

TagLimitBook::TagLimitBook(const std::vector<TagDefinition>& tags, std::string file_name)
    : file_name_(std::move(file_name)) {
  for (const TagDefinition& tag : tags) {
    if (!tag.tag) continue;  // a definition without a tag name matches no result
    const std::string& name = tag.display_name;
    bool seen = false;
    for (Entry& entry : entries_) {
      if (entry.tag != name) continue;
      seen = true;
      entry.lookup = {std::nullopt, "it is named more than once in " + *file_name_};
    }
    if (!seen) entries_.push_back({name, LimitsOf(tag)});
  }
}

LimitsLookup TagLimitBook::Find(const std::optional<std::string>& tag) const {
  if (!file_name_) return {std::nullopt, "no tags file was given"};
  if (!tag) return {std::nullopt, "the result names no tag"};
  for (const Entry& entry : entries_) {
    if (entry.tag == *tag) return entry.lookup;
  }
  return {std::nullopt, "it is not in " + *file_name_};
}

}  // namespace host
