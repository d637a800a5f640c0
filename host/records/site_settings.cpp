/*
 * Defines the settings a site can make, checks their values and turns the stored texts into a
 * SiteSettings. SiteKeys is the list of valid names, and SiteValueProblem judges a name and value
 * against it. SiteSettingsOf puts each stored value through that same check, so a text that would
 * be refused on entry is also ignored on reading. CertificateNumber joins a prefix, a year and a
 * sequence into the printed number.
 */
#include "host/records/site_settings.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace host {
namespace {

// Counted in bytes, so a UTF-8 letter such as "é" takes two of them.
constexpr std::size_t kLongestText = 300;
constexpr std::size_t kLongestPrefix = 16;

// Reads a number only when it fills the whole text: "0.05" gives 0.05, while "0,05", "0.05 %", "
// 0.05" and "" give nothing. from_chars ignores the locale but accepts "inf" and "nan", hence the
// isfinite test.
std::optional<double> NumberOf(const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [at, code] = std::from_chars(text.data(), end, value);
  if (code != std::errc() || at != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

bool HasControlCharacter(const std::string& text) {
  for (const char c : text) {
    // Without the cast, the bytes of a UTF-8 letter would be negative where char is signed, and
    // would count as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

}  // namespace

// SiteSettingsOf looks values up by these same names as literals; a key renamed only here would be
// unknown to SiteValueProblem, and its setting would stay at the default.
const std::vector<SiteKey>& SiteKeys() {
  static const std::vector<SiteKey> keys = {
      {"organisation", "the name of the organisation that issues the certificates"},
      {"address", "its address"},
      {"laboratory", "the laboratory's identification (accreditation number and the like)"},
      {"decision_rule", "the rule of the verdicts: simple (the default) or guarded"},
      {"uncertainty", "the expanded measurement uncertainty U (k = 2) in % of span that the rule states or uses"},
      {"uncertainty_statement", "the site's own words on the measurement uncertainty, printed on every certificate"},
      {"certificate_prefix", "what certificate numbers begin with (default CAL: CAL-2026-000001)"},
  };
  return keys;
}

std::string SiteValueProblem(const std::string& name, const std::string& value) {
  bool known = false;
  for (const SiteKey& key : SiteKeys()) known = known || name == key.name;
  if (!known) {
    std::string names;
    for (const SiteKey& key : SiteKeys()) names += (names.empty() ? "" : ", ") + std::string(key.name);
    return "there is no site setting \"" + name + "\" (the settings: " + names + ")";
  }
  // Comes after the name check, so unsetting an unknown name is still an error, and before the
  // rules below, which an empty text would fail.
  if (value.empty()) return {};
  if (HasControlCharacter(value)) return name + " holds a control character";
  if (value.size() > kLongestText) return name + " is longer than " + std::to_string(kLongestText) + " bytes";
  if (name == "decision_rule" && !DecisionRuleOfKey(value)) return "decision_rule is simple or guarded";
  if (name == "uncertainty") {
    const std::optional<double> number = NumberOf(value);
    if (!number || *number < 0) return "uncertainty is a number of 0 or more, in % of span (0.05)";
  }
  if (name == "certificate_prefix") {
    if (value.size() > kLongestPrefix)
      return "certificate_prefix is longer than " + std::to_string(kLongestPrefix) + " characters";
    for (const char c : value) {
      const bool fits = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
      if (!fits) return "certificate_prefix holds only letters, digits and '-'";
    }
  }
  return {};
}

SiteSettings SiteSettingsOf(const std::map<std::string, std::string>& values) {
  SiteSettings site;
  const auto value = [&values](const char* name) -> std::string {
    const auto found = values.find(name);
    // A missing and an unacceptable value both come back empty, which the lines below take as
    // unset.
    if (found == values.end() || !SiteValueProblem(name, found->second).empty()) return {};
    return found->second;
  };
  site.organisation = value("organisation");
  site.address = value("address");
  site.laboratory = value("laboratory");
  site.uncertainty_statement = value("uncertainty_statement");
  if (const std::string rule = value("decision_rule"); !rule.empty()) {
    site.rule.kind = DecisionRuleOfKey(rule).value_or(DecisionRule::Kind::kSimpleAcceptance);
  }
  if (const std::string uncertainty = value("uncertainty"); !uncertainty.empty()) {
    site.rule.uncertainty = NumberOf(uncertainty);
  }
  // Assigned only when set: an empty prefix would replace the default CAL and give numbers like
  // "-2026-000042".
  if (const std::string prefix = value("certificate_prefix"); !prefix.empty()) site.certificate_prefix = prefix;
  return site;
}

std::string CertificateNumber(const std::string& prefix, const std::string& year, std::int64_t sequence) {
  char digits[32];
  // Six is the least width, not a limit: 42 gives 000042, and 1234567 is printed in full.
  std::snprintf(digits, sizeof digits, "%06lld", static_cast<long long>(sequence));
  return prefix + "-" + year + "-" + digits;
}

}  // namespace host
