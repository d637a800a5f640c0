#include "host/tags/unit_names.h"

namespace host {
namespace {

struct UnitNameRow {
  std::uint16_t code;
  const char* name;
};

// The units of the calibrators of this family, and the two temperature units of an ambient
// reading.
constexpr UnitNameRow kUnitNames[] = {
    {1, "inH2O 20C"},   {2, "inHg"},  {3, "ftH2O 20C"},  {4, "mmH2O"}, {5, "mmHg"}, {6, "psi"},
    {7, "bar"},         {8, "mbar"},  {10, "kg/cm2"},    {11, "Pa"},   {12, "kPa"}, {13, "torr"},
    {14, "atm"},        {32, "degC"}, {33, "degF"},      {36, "mV"},   {39, "mA"},  {58, "V"},
    {145, "inH2O 60F"}, {237, "MPa"}, {238, "inH2O 4C"},
};

}  // namespace

std::optional<std::uint16_t> UnitCodeByName(std::string_view name) {
  for (const UnitNameRow& row : kUnitNames) {
    if (name == row.name) return row.code;
  }
  return std::nullopt;
}

const char* UnitNameByCode(std::int32_t code) {
  for (const UnitNameRow& row : kUnitNames) {
    if (row.code == code) return row.name;
  }
  return nullptr;
}

std::string KnownUnitNames() {
  std::string names;
  for (const UnitNameRow& row : kUnitNames) names += (names.empty() ? "" : ", ") + std::string(row.name);
  return names;
}

}  // namespace host
