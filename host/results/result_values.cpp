/*
 * Recognises the driver's markers and turns numbers, codes and dates into text. The number
 * formatters use std::to_chars, which ignores the locale, and the fixed and significant forms fall
 * back to FormatNumber when their buffer is too small. Codes and dates give an empty optional for
 * their marker, which leaves the caller to choose between a null, an empty cell or a dash.
 */
#include "host/results/result_values.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "calibrators/unit_names.h"

namespace host {

// The comparison is exact: 0 and negative numbers are values, and so is NaN here, which IsReading
// sorts out.
bool IsNoValue(double value) { return value == std::numeric_limits<double>::min(); }

bool IsReading(double value) { return !IsNoValue(value) && std::isfinite(value); }

bool IsZeroDate(const SYSTEMTIME& date) {
  static constexpr SYSTEMTIME kZero{};
  return std::memcmp(&date, &kZero, sizeof date) == 0;
}

std::string FormatNumber(double value) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  if (error != std::errc{}) return "nan";
  return std::string(text, end);
}

std::string FormatFixed(double value, int decimals) {
  char text[64];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  // Fixed notation of a huge value does not fit: 1e100 needs over 100 characters and comes out as
  // "1e+100" instead.
  if (error != std::errc{}) return FormatNumber(value);
  std::string out(text, end);
  // With three decimals -0.0004 gives "-0.000" and loses its sign; "-0.010" holds a 1 and keeps
  // it.
  if (out.starts_with('-') && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
  return out;
}

std::string FormatSignificant(double value, int significant) {
  char text[64];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::general, significant);
  if (error != std::errc{}) return FormatNumber(value);
  return std::string(text, end);
}

std::string ErrorForPeople(const std::optional<double>& error) { return error ? FormatFixed(*error, 3) : "-"; }

std::string ExpectedForPeople(const std::optional<double>& expected) {
  return expected ? FormatSignificant(*expected, 6) : "-";
}

std::optional<std::string> UnitName(std::int32_t code) {
  if (IsNoUnit(code)) return std::nullopt;
  if (const char* name = calibrators::UnitNameOf(code)) return name;
  return std::to_string(code);
}

std::optional<std::string> RelationshipName(std::int32_t code) {
  if (IsNoUnit(code)) return std::nullopt;
  if (code == FCI_RELTYPE_LINEAR) return "linear";
  if (code == FCI_RELTYPE_SQRT) return "square root";
  return std::to_string(code);
}

std::optional<std::string> DateText(const SYSTEMTIME& date) {
  if (IsZeroDate(date)) return std::nullopt;
  char text[48];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", unsigned{date.wYear}, unsigned{date.wMonth},
                unsigned{date.wDay}, unsigned{date.wHour}, unsigned{date.wMinute});
  return text;
}

}  // namespace host
