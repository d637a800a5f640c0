/*
 * Holds the fixed table of unit labels, each with the quantity it measures, and looks a label up
 * in it by exact match.
 */
#include "sim/units.h"

namespace sim {
namespace {

constexpr UnitLabel kUnitLabels[] = {
    {"psi", Quantity::Pressure},       {"mmHg", Quantity::Pressure},     {"inHg", Quantity::Pressure},
    {"inH2O 20C", Quantity::Pressure}, {"inH2O 4C", Quantity::Pressure}, {"inH2O 60F", Quantity::Pressure},
    {"ftH2O 20C", Quantity::Pressure}, {"MPa", Quantity::Pressure},      {"kPa", Quantity::Pressure},
    {"Pa", Quantity::Pressure},        {"bar", Quantity::Pressure},      {"mbar", Quantity::Pressure},
    {"kg/cm2", Quantity::Pressure},    {"mmH2O", Quantity::Pressure},    {"torr", Quantity::Pressure},
    {"atm", Quantity::Pressure},       {"mA", Quantity::Current},        {"V", Quantity::Voltage},
};

}  // namespace

// Case and spaces count: "PSI" finds nothing, and a procedure naming it on a range line is refused
// as malformed.
std::optional<UnitLabel> FindUnitLabel(std::string_view label) {
  for (const UnitLabel& row : kUnitLabels) {
    if (row.label == label) return row;
  }
  return std::nullopt;
}

}  // namespace sim
