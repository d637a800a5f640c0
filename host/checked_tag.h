// Uploaded tags with their calibration verdicts, and what a results file says besides: the
// calibrator they came from and when they were uploaded.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/tag_limits.h"
#include "host/uploaded_tag.h"
#include "host/verdicts.h"

namespace host {

struct CheckedTag {
  UploadedTag tag;
  TagCheck check;
};

// The calibrator's identity; what it did not give is empty.
struct CalibratorIdentity {
  std::optional<std::string> manufacturer;
  std::optional<std::string> model;
  std::optional<std::string> serial;
  std::optional<std::string> firmware;
};

struct ResultsDocument {
  CalibratorIdentity calibrator;
  std::string uploaded_at;  // UTC, as 2026-12-22T07:50:00Z
  std::vector<CheckedTag> tags;
};

// A result record as the verdicts read it: the driver's markers for what was not read become
// empty values.
CalibrationRecord CalibrationRecordOf(const UploadedResult& result);

// The verdicts of one tag with the limits found for it.
CheckedTag CheckUploadedTag(UploadedTag tag, const LimitsLookup& limits);
// Every tag, with its limits found in `book` by tag name.
std::vector<CheckedTag> CheckUploadedTags(std::vector<UploadedTag> tags, const TagLimitBook& book);

// Some tag's verdict is FAIL.
bool AnyDeviceFailed(const std::vector<CheckedTag>& tags);

// The current time as 2026-12-22T07:50:00Z.
std::string UtcTimestampNow();

}  // namespace host
