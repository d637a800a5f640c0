// What a site sets once for every PC that shares its records: who issues the certificates
// (organisation, address, laboratory identification), the decision rule its verdicts follow
// with the expanded uncertainty that rule needs, the words it prints on the measurement
// uncertainty, and the prefix of its certificate numbers. Kept in the records, so that every PC
// of the site prints the same.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/calibration/verdicts.h"

namespace host {

struct SiteKey {
  const char* name;
  const char* meaning;
};

// The settings a site has, in the order they are shown.
const std::vector<SiteKey>& SiteKeys();

// Why `value` cannot be the setting `name` (an unknown name, a rule that is neither simple nor
// guarded, an uncertainty that is no number of 0 or more, a prefix of other characters than
// letters, digits and '-', a control character, a text too long); empty when it can. An empty
// value is the setting unset.
std::string SiteValueProblem(const std::string& name, const std::string& value);

// The prefix of certificate numbers of a site that has set none.
inline constexpr const char* kDefaultCertificatePrefix = "CAL";

struct SiteSettings {
  std::string organisation;
  std::string address;
  std::string laboratory;
  std::string uncertainty_statement;
  DecisionRule rule;  // simple acceptance unless the site chose the guarded rule
  std::string certificate_prefix = kDefaultCertificatePrefix;
};

// The settings of a site from the values as the records hold them; a value that does not read
// (set behind fci's back) is left at its default.
SiteSettings SiteSettingsOf(const std::map<std::string, std::string>& values);

// A certificate number: PREFIX-YEAR-SEQUENCE, the sequence of six digits at least
// (CAL-2026-000042).
std::string CertificateNumber(const std::string& prefix, const std::string& year, std::int64_t sequence);

}  // namespace host
