// The names of the FCI (HART) unit codes that the calibrators' procedures and results use: the
// calibrator's own labels where it has the unit ("psi", "inH2O 20C", "mA"), the usual symbols
// for the rest ("mV", and the two temperature units of an ambient reading). fci shows them
// beside the codes, and a tags file may write them in place of the codes.
#pragma once

#include <cstdint>
#include <string_view>

namespace calibrators {

struct UnitName {
  std::uint16_t code;
  const char* name;
};

inline constexpr UnitName kUnitNames[] = {
    {1, "inH2O 20C"},   {2, "inHg"},  {3, "ftH2O 20C"},  {4, "mmH2O"}, {5, "mmHg"}, {6, "psi"},
    {7, "bar"},         {8, "mbar"},  {10, "kg/cm2"},    {11, "Pa"},   {12, "kPa"}, {13, "torr"},
    {14, "atm"},        {32, "degC"}, {33, "degF"},      {36, "mV"},   {39, "mA"},  {58, "V"},
    {145, "inH2O 60F"}, {237, "MPa"}, {238, "inH2O 4C"},
};

// The name of a code; null when it has none.
constexpr const char* UnitNameOf(std::int32_t code) {
  for (const UnitName& unit : kUnitNames) {
    if (unit.code == code) return unit.name;
  }
  return nullptr;
}

// The code of a name, compared exactly (case counts: "MPa" is not "mPa"); false when unknown.
constexpr bool UnitCodeOf(std::string_view name, std::uint16_t& code) {
  for (const UnitName& unit : kUnitNames) {
    if (name == unit.name) {
      code = unit.code;
      return true;
    }
  }
  return false;
}

}  // namespace calibrators
