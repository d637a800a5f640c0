/*
 * Turns the single-precision limits of a test definition into decimal ones and keeps them by tag
 * name. A limit set or a reason for its absence travels as one LimitsLookup from LimitsOfTest
 * through Add to Find, which hands it back as stored.
 */
#include "host/calibration/tag_limits.h"

#include <charconv>
#include <cmath>

namespace host {

LimitsLookup LimitsOfTest(float point_tolerance, float adjustment_limit, float max_error) {
  const CalibrationLimits limits{DecimalOfFloat(point_tolerance), DecimalOfFloat(adjustment_limit),
                                 DecimalOfFloat(max_error)};
  for (const auto& [name, value] :
       {std::pair{"point tolerance", limits.point_tolerance}, std::pair{"adjustment limit", limits.adjustment_limit},
        std::pair{"maximum error limit", limits.max_error}}) {
    if (!std::isfinite(value) || value < 0) return {std::nullopt, std::string("its ") + name + " is not a limit"};
  }
  return {limits, ""};
}

// std::to_chars writes the shortest digits that read back as the same float, and those digits are
// then read as a double. If a conversion fails, the plainly widened value stands.
double DecimalOfFloat(float value) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, value);
  double decimal = value;
  if (written.ec == std::errc{}) std::from_chars(text, written.ptr, decimal);
  return decimal;
}

TagLimitBook::TagLimitBook(std::string file_name) : file_name_(std::move(file_name)) {}

void TagLimitBook::Add(const std::string& tag, LimitsLookup lookup) {
  for (Entry& entry : entries_) {
    if (entry.tag != tag) continue;
    // The entry stays with its limits dropped, so Find reports the duplicate instead of an unknown
    // tag.
    entry.lookup = {std::nullopt, "it is named more than once in " + file_name_.value_or("the tags")};
    return;
  }
  entries_.push_back({tag, std::move(lookup)});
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
