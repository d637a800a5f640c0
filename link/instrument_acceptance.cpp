#include "link/instrument_acceptance.h"

#include <limits>
#include <string_view>

#include "link/calibrator_identity.h"

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// A fixed identity field as text, never reading past the field.
std::string_view FieldText(const char (&field)[CalibratorIdentity::kFieldSize]) {
  std::size_t length = 0;
  while (length < sizeof field && field[length] != '\0') ++length;
  return {field, length};
}

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Reads one decimal number from `text` at `position` as strtol would, saturating instead of
// overflowing. Returns where the reading ended: `position` itself when no digit followed.
std::size_t ReadNumber(std::string_view text, std::size_t position, std::int64_t& value) {
  value = 0;
  std::size_t at = position;
  while (at < text.size() && IsWhiteSpace(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  if (at >= text.size() || text[at] < '0' || text[at] > '9') return position;
  constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = value * 10 + (text[at] - '0');
    if (value > kLimit) value = kLimit;
  }
  if (negative) value = -value;
  return at;
}

}  // namespace

bool IsAcceptedModel(const CalibratorIdentity& identity) {
  const std::string_view manufacturer = FieldText(identity.manufacturer);
  const std::string_view model = FieldText(identity.model);
  for (const AcceptedModel& row : AcceptedModels) {
    if (EqualIgnoringCase(manufacturer, row.manufacturer) && model.find(row.model_part) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

Revision ReadRevision(const char* version) {
  Revision numbers = {0, 0, 0};
  if (version == nullptr) return numbers;
  const std::string_view text(version);
  std::size_t start = 1;  // the first character (the "V") is skipped
  for (std::int64_t& number : numbers) {
    if (start > text.size()) start = text.size();
    start = ReadNumber(text, start, number) + 1;
  }
  return numbers;
}

bool IsBelowMinimumRevision(const char* version) { return ReadRevision(version) < MinimumRevision; }
