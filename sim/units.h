// The unit labels the instrument knows: what a procedure may name on its IL:, IH:, OL: and
// OH: lines, and what its result files carry in their column headings.
#pragma once

#include <optional>
#include <string_view>

namespace sim {

enum class Quantity { Pressure, Current, Voltage };

struct UnitLabel {
  std::string_view label;
  Quantity quantity;
};

std::optional<UnitLabel> FindUnitLabel(std::string_view label);

}  // namespace sim
