// Units by name in a tags file: the names of the calibrators' table (calibrators/unit_names.h)
// in place of the FCI codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// The code of a name, compared exactly; empty when unknown.
std::optional<std::uint16_t> UnitCodeByName(std::string_view name);
// "inH2O 20C, inHg, ...": every name, for a message.
std::string KnownUnitNames();

}  // namespace host
