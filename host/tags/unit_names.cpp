/*
 * Turns a unit name into its code through the calibrators' lookup, and joins the names in their
 * table with commas for messages.
 */
#include "host/tags/unit_names.h"

#include "calibrators/unit_names.h"

namespace host {

std::optional<std::uint16_t> UnitCodeByName(std::string_view name) {
  std::uint16_t code = 0;
  if (!calibrators::UnitCodeOf(name, code)) return std::nullopt;
  return code;
}

std::string KnownUnitNames() {
  std::string names;
  for (const calibrators::UnitName& unit : calibrators::kUnitNames) {
    names += (names.empty() ? "" : ", ") + std::string(unit.name);
  }
  return names;
}

}  // namespace host
