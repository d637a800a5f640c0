// The values of a procedure's TA= line, as the result reader takes them back from the
// instrument: the ranges the procedure was written with and its transfer relationship.
#pragma once

#include <cstddef>
#include <cstdint>

// The values of a TA= line, the text after "TA=" up to its CR, are read back into a buffer of
// this size: a longer text is not read at all.
inline constexpr std::size_t kRangeTextSize = 80;

struct ProcedureRanges {
  float output_lower = 0.0f;
  float output_upper = 0.0f;
  float input_lower = 0.0f;
  float input_upper = 0.0f;
  std::int32_t spare = 0;          // present on the line, not used
  std::int32_t relation_flag = 0;  // 0 linear, 1 square root
  float error_limit = 0.0f;        // present on the line, not used
};
