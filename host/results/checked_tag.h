// Uploaded tags with their calibration verdicts, and what a results file says besides: the
// calibrator they came from, when they were uploaded and whether the upload delivered every
// result the instrument listed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/calibration/tag_limits.h"
#include "host/results/reference_standards.h"
#include "host/results/uploaded_tag.h"
#include "host/calibration/verdicts.h"

namespace host {

// The device as its test definition describes it, beyond what the instrument records; what
// the tags file did not say is empty.
struct DeviceDescription {
  std::optional<std::string> make;
  std::optional<std::string> model;
  std::optional<std::string> range;  // the device's own range as written, say "0 to 400 kPa"
};

struct CheckedTag {
  UploadedTag tag;
  TagCheck check;
  DeviceDescription device = {};
  // The device's serial number as the records have it, when the instrument recorded another.
  std::optional<std::string> recorded_serial = std::nullopt;
  // The reference standards as the register had them on the test date; empty when no register
  // was consulted.
  std::optional<std::vector<StandardUsed>> standards = std::nullopt;
  // The test definition it was judged by; empty when none was recorded.
  std::optional<MethodUsed> method = std::nullopt;
};

// The calibrator's identity; what it did not give is empty.
struct CalibratorIdentity {
  std::optional<std::string> manufacturer;
  std::optional<std::string> model;
  std::optional<std::string> serial;
  std::optional<std::string> firmware;
};

// The programs that made an upload: fci and the driver module, each as its version text;
// empty when not known (a file written before they were recorded, a module without a version).
struct SoftwareVersions {
  std::optional<std::string> fci;
  std::optional<std::string> driver;
};

// How much of an upload came back, against the results counted before it.
struct UploadAccount {
  std::optional<std::int32_t> listed;  // results in the instrument before the upload; empty: not counted
  std::size_t whole = 0;               // tags that came back with FCI_OK
  std::vector<std::string> problems;   // for people: what was not delivered, and why

  // Every listed result came back whole, and the upload ran to its end.
  bool complete() const { return problems.empty(); }
};

struct ResultsDocument {
  CalibratorIdentity calibrator;
  std::string uploaded_at;  // UTC, as 2026-12-22T07:50:00Z
  std::vector<CheckedTag> tags;
  // Empty when the results do not say (a file written before uploads were counted).
  std::optional<UploadAccount> upload = std::nullopt;
  SoftwareVersions software = {};
};

// A result record as the verdicts read it: the driver's markers for what was not read become
// empty values.
CalibrationRecord CalibrationRecordOf(const UploadedResult& result);

// The verdicts of one tag with the limits found for it, under the decision rule.
CheckedTag CheckUploadedTag(UploadedTag tag, const LimitsLookup& limits, const DecisionRule& rule = {});
// Every tag, with its limits found in `book` by tag name.
std::vector<CheckedTag> CheckUploadedTags(std::vector<UploadedTag> tags, const TagLimitBook& book,
                                          const DecisionRule& rule = {});

// Some tag's verdict is FAIL.
bool AnyDeviceFailed(const std::vector<CheckedTag>& tags);

// The current time as 2026-12-22T07:50:00Z.
std::string UtcTimestampNow();

}  // namespace host
