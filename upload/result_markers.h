// Markers for what a result file did not give, and where each record type keeps its rows.
#pragma once

#include <cstdint>
#include <limits>

// The smallest positive normal double (bit pattern 0x0010000000000000): a value not read.
inline constexpr double ResultNoValue = std::numeric_limits<double>::min();
// A unit, or a relationship, not read.
inline constexpr std::int32_t ResultNoUnit = 252;

// The table of a result file by record type: how many line feeds lie between the text
// "RECORD TYPE" and the first data row, and which columns (from 1) hold the device output
// and the applied input.
struct RecordLayout {
  std::int32_t record_type;
  std::int32_t lines_to_pass;
  std::int32_t output_column;
  std::int32_t input_column;
};

inline constexpr RecordLayout RecordLayoutTable[] = {
    {0, 3, 1, 2},   {1, 3, 1, 2},   {2, 3, 1, 8},   {8, 4, 1, 4},    {16, 4, 1, 4},   {32, 4, 1, 4},   {64, 4, 1, 4},
    {128, 3, 1, 2}, {256, 3, 1, 2}, {512, 3, 1, 2}, {1024, 5, 1, 2}, {2048, 5, 1, 2}, {4096, 5, 1, 2},
};

// The row for `record_type`, or null.
inline const RecordLayout* FindRecordLayout(std::int32_t record_type) {
  for (const RecordLayout& row : RecordLayoutTable) {
    if (row.record_type == record_type) return &row;
  }
  return nullptr;
}
