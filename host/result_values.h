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

// The shortest text that reads back as the same double, independent of the locale.
std::string FormatNumber(double value);

// The symbol of an FCI (HART) unit code, the code in digits for one fci does not name, and
// nothing for the no-unit marker.
std::optional<std::string> UnitName(std::int32_t code);

}  // namespace host
