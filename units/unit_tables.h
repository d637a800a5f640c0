// What the instrument knows about units: for every FCI unit code it supports, the channel it
// uses, the label it prints, its own unit number, the scale between the two unit systems, the
// limits of what it can generate and read, and which side of a test the unit may serve.
// The source side is the DUT input (the instrument generates it), the measure side the DUT
// output (the instrument reads it).
#pragma once

#include <cstdint>

// An FCI unit code that is never a unit; it ends each table.
inline constexpr std::uint16_t kUnitTableEnd = 0xFFFF;

struct UnitRow {
  std::uint16_t code;        // FCI unit code (HART engineering unit)
  std::uint16_t channel;     // string id of the channel mnemonic (IC=, OC= lines)
  std::uint16_t label;       // string id of the unit label (IL:, IH:, OL:, OH:, result files)
  std::int32_t unit_number;  // the instrument's own unit code (IU=, OU= lines)
  float scale;               // FCI value / scale = instrument value
  float measure_min;         // DUT output limits, instrument unit
  float measure_max;
  float source_min;  // DUT input limits, instrument unit
  float source_max;
  bool may_source;
  bool may_measure;
  bool has_limits;  // pressure rows have none
};

enum class UnitSide { Any, Source, Measure };

// Each table ends with a row whose code is kUnitTableEnd.
extern const UnitRow PressureUnitTable[];
extern const UnitRow ElectricalUnitTable[];

// The row of `table` with `code`, or null; with a side, only a row that may serve that side.
const UnitRow* FindUnitByCode(std::uint16_t code, const UnitRow* table, UnitSide side);

// The first row, pressure table first, whose label text equals `label` exactly
// (case-sensitive); null for no match or no label.
const UnitRow* FindUnitByName(const char* label);

// Range values in the row's FCI unit converted into the instrument unit, in single precision.
float ToInstrumentUnit(const UnitRow& row, float fci_value);

// Whether a DUT range (in the row's FCI unit) is within the row's limits for the side. Only
// the lower value is compared with the minimum and only the upper with the maximum, and a
// range ending exactly on a limit is within. Rows without limits accept every range.
[[nodiscard]] bool WithinSourceLimits(const UnitRow& row, float lrv, float urv);
[[nodiscard]] bool WithinMeasureLimits(const UnitRow& row, float lrv, float urv);
