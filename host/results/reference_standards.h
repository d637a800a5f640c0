// The reference standards a calibration was measured with (the calibrator, its pressure
// module) as the register of reference standards holds them, and the test definition the
// technician worked to (the method). What the certificate and the results file say of both,
// and the expanded uncertainty the register's entries give the decision rule.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/calibration/verdicts.h"

namespace host {

// What the register of reference standards holds of one calibration of a standard.
struct StandardEntry {
  std::string kind;
  std::string calibrated;  // 2026-01-15
  std::string due;
  std::string certificate;
  std::string uncertainty;  // as its own certificate states it; empty when none was registered
};

// A reference standard a calibration used, found in the register by its serial number.
struct StandardUsed {
  std::string role;                    // "calibrator", "pressure module"
  std::string description;             // make and model as the instrument reported them
  std::string serial;                  // empty: not recorded
  std::optional<StandardEntry> entry;  // empty: not in the register
  std::vector<std::string> warnings;   // past due on the test date, not in the register
};

// The roles of the standards of an upload.
inline constexpr const char* kCalibratorRole = "calibrator";
inline constexpr const char* kPressureModuleRole = "pressure module";
// The warning of a standard the register does not hold.
inline constexpr const char* kNotRegistered = "not in the register of reference standards";

// The test definition a tag was judged by: the procedure downloaded to the calibrator as the
// records keep it, or the tags file named at the upload.
struct MethodUsed {
  std::string source;                        // "download" or "tags file"
  std::optional<std::string> downloaded_at;  // UTC, of a download
  std::optional<std::string> definition_sha256;
  std::optional<std::string> tags_file;  // the file, of a tags file
};

// An uncertainty text of the register that states the expanded uncertainty in % of span: a
// number of 0 or more, then "%", optionally followed by "of span" ("0.05 %", "0.05% of span").
// Empty for any other text (a statement in units, in % of reading): such a one is stated on
// the certificate but gives the decision rule nothing.
std::optional<double> UncertaintyPctSpan(const std::string& text);

// The decision rule `kind` with the expanded uncertainty of the standards: the root sum of
// squares of each one's uncertainty in % of span (independent contributions, each at k = 2),
// rounded up to two significant digits; none unless every standard used is in the register
// with such an uncertainty.
DecisionRule RuleWithStandards(DecisionRule::Kind kind, const std::vector<StandardUsed>& standards);

// What the certificate states as the method's provenance.
std::string MethodText(const MethodUsed& method);

}  // namespace host
