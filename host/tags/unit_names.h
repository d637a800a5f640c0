// The names of the FCI (HART) unit codes that a tags file may write instead of the codes, and
// that fci shows beside the codes: the instrument's own labels where it has the unit ("psi",
// "inH2O 20C", "mA"), the usual symbols for the rest ("mV", "degC").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// The code of a name, compared exactly (case counts: "MPa" is not "mPa"); empty when unknown.
std::optional<std::uint16_t> UnitCodeByName(std::string_view name);
// The name of a code; empty when it has none.
const char* UnitNameByCode(std::int32_t code);
// "inH2O 20C, inHg, ...": every name, for a message.
std::string KnownUnitNames();

}  // namespace host
