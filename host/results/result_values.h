// How fci shows the values of an uploaded result: markers for what the instrument did not
// give, numbers that read back as the same double, and unit codes by name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "fci/fci.h"

namespace host {

// The driver's marker for a value a result file did not give (the smallest positive normal
// double) and for a unit or relationship it did not give.
inline constexpr std::int32_t kNoUnit = 252;
bool IsNoValue(double value);
inline bool IsNoUnit(std::int32_t code) { return code == kNoUnit; }
bool IsZeroDate(const SYSTEMTIME& date);

// A reading to show: neither the marker of a value not given nor a value that is not a finite
// number (which the JSON keeps as null).
bool IsReading(double value);

// The shortest text that reads back as the same double, independent of the locale.
std::string FormatNumber(double value);

// For a person: `value` with `decimals` digits after the point (no "-0.000"); an expected
// value with `significant` digits (FormatSignificant).
std::string FormatFixed(double value, int decimals);
std::string FormatSignificant(double value, int significant);

// What a person compares in a table or a report: an error in % of span to a thousandth, an
// expected value to six significant digits; "-" for none. Files for programs keep every digit.
std::string ErrorForPeople(const std::optional<double>& error);
std::string ExpectedForPeople(const std::optional<double>& expected);

// The symbol of an FCI (HART) unit code, the code in digits for one fci does not name, and
// nothing for the no-unit marker.
std::optional<std::string> UnitName(std::int32_t code);

// "linear", "square root", the code in digits for another relationship, nothing for the
// marker.
std::optional<std::string> RelationshipName(std::int32_t code);

// A test date as 2026-12-22 07:50; nothing for a date never read.
std::optional<std::string> DateText(const SYSTEMTIME& date);

}  // namespace host
