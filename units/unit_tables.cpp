/*
 * Holds the fixed unit tables and answers questions about them. A lookup by code searches the one
 * table the caller names, while a lookup by label goes through both. The row found is then handed
 * to the limit checks, which first divide the range by the row's scale. Rows are constant and
 * callers get pointers into the tables, so nothing has to be freed.
 */
#include "units/unit_tables.h"

#include <cstring>
#include <initializer_list>

#include "resources/module_resources.h"
#include "resources/string_ids.h"

namespace {

// A pressure row: channel PA, scale 1, both sides, no limits.
constexpr UnitRow Pressure(std::uint16_t code, unsigned label, std::int32_t unit_number) {
  // The four zeros are the measure and source limits; the final false keeps the limit checks from
  // reading them.
  return UnitRow{code,
                 static_cast<std::uint16_t>(res::kChannelPressure),
                 static_cast<std::uint16_t>(label),
                 unit_number,
                 1.0f,
                 0.0f,
                 0.0f,
                 0.0f,
                 0.0f,
                 true,
                 true,
                 false};
}

constexpr UnitRow kEndRow{kUnitTableEnd, 0, 0, 0, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, false, false, false};

// Longest label in the tables is 9 characters; a longer resource text can never match.
constexpr int kLabelBufferSize = 32;

}  // namespace

const UnitRow PressureUnitTable[] = {
    Pressure(6, res::kLabelPsi, 16),
    Pressure(5, res::kLabelMmHg, 8),
    Pressure(2, res::kLabelInHg, 18),
    Pressure(1, res::kLabelInH2O20C, 19),
    Pressure(238, res::kLabelInH2O4C, 20),
    Pressure(145, res::kLabelInH2O60F, 24),
    Pressure(3, res::kLabelFtH2O20C, 21),
    Pressure(237, res::kLabelMPa, 5),
    Pressure(12, res::kLabelKPa, 4),
    Pressure(11, res::kLabelPa, 2),
    Pressure(7, res::kLabelBar, 1),
    Pressure(8, res::kLabelMbar, 0),
    Pressure(10, res::kLabelKgCm2, 6),
    Pressure(4, res::kLabelMmH2O, 11),
    Pressure(13, res::kLabelTorr, 14),
    Pressure(14, res::kLabelAtm, 15),
    kEndRow,
};

// Limits are in the instrument unit: the millivolt row is read on the volt channel in volts.
const UnitRow ElectricalUnitTable[] = {
    {58, res::kChannelVoltage, res::kLabelVolt, 61, 1.0f, -50.0f, 50.0f, 0.0f, 0.0f, false, true, true},
    {36, res::kChannelVoltage, res::kLabelVolt, 61, 1000.0f, -50.0f, 50.0f, 0.0f, 0.0f, false, true, true},
    {39, res::kChannelCurrent, res::kLabelMilliampere, 60, 1.0f, -55.0f, 55.0f, 0.0f, 25.0f, true, true, true},
    kEndRow,
};

const UnitRow* FindUnitByCode(std::uint16_t code, const UnitRow* table, UnitSide side) {
  if (table == nullptr || code == kUnitTableEnd) return nullptr;
  for (const UnitRow* row = table; row->code != kUnitTableEnd; ++row) {
    if (row->code != code) continue;
    // A code occurs once per table, so a row barred from the side ends the search. Code 58 gives
    // null for Source but its row for Measure; Any skips both tests.
    if (side == UnitSide::Source && !row->may_source) return nullptr;
    if (side == UnitSide::Measure && !row->may_measure) return nullptr;
    return row;
  }
  return nullptr;
}

const UnitRow* FindUnitByName(const char* label) {
  if (label == nullptr) return nullptr;
  for (const UnitRow* table : {PressureUnitTable, ElectricalUnitTable}) {
    for (const UnitRow* row = table; row->code != kUnitTableEnd; ++row) {
      char text[kLabelBufferSize];
      // The buffer starts out unset, so a label that fails to load must be skipped before the
      // compare.
      if (res::LoadModuleString(row->label, text, sizeof text) == 0) continue;
      // Both volt rows share one label, so that text yields code 58 and never 36.
      if (std::strcmp(text, label) == 0) return row;
    }
  }
  return nullptr;
}

// Each row's scale is 1 or 1000, so the divisor is never zero. With code 36, 5000 becomes 5.
float ToInstrumentUnit(const UnitRow& row, float fci_value) { return fci_value / row.scale; }

bool WithinSourceLimits(const UnitRow& row, float lrv, float urv) {
  if (!row.has_limits) return true;
  // For code 39, 4 to 20 passes against 0 and 25, while an upper value of 26 fails.
  return !(ToInstrumentUnit(row, lrv) < row.source_min) && !(ToInstrumentUnit(row, urv) > row.source_max);
}

bool WithinMeasureLimits(const UnitRow& row, float lrv, float urv) {
  if (!row.has_limits) return true;
  // For code 36, an upper value of 60000 becomes 60 and fails against 50.
  return !(ToInstrumentUnit(row, lrv) < row.measure_min) && !(ToInstrumentUnit(row, urv) > row.measure_max);
}
