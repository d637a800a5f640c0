#include "download/procedure_line.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <system_error>

ProcedureLine& ProcedureLine::Text(const char* text) {
  if (text != nullptr) Append(text, std::strlen(text));
  return *this;
}

ProcedureLine& ProcedureLine::Fixed(double value, int decimals) {
  // A float of the largest magnitude needs 39 digits before the point.
  char digits[400];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
  if (error != std::errc()) {
    overflowed_ = true;
    return *this;
  }
  Append(digits, static_cast<std::size_t>(end - digits));
  return *this;
}

ProcedureLine& ProcedureLine::ExactFixed(float value, int min_decimals) {
  // The shortest text that reads back as `value`, padded with zeros to the decimals asked for;
  // zeros change nothing of what it reads back as.
  char digits[400];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits - 1, value, std::chars_format::fixed);
  if (error != std::errc()) {
    overflowed_ = true;
    return *this;
  }
  const char* point = std::find(digits, end, '.');
  Append(digits, static_cast<std::size_t>(end - digits));
  int decimals = point == end ? 0 : static_cast<int>(end - point - 1);
  if (decimals < min_decimals && point == end) Append(".", 1);
  for (; decimals < min_decimals; ++decimals) Append("0", 1);
  return *this;
}

ProcedureLine& ProcedureLine::Integer(long value) {
  char digits[24];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  if (error != std::errc()) {
    overflowed_ = true;
    return *this;
  }
  Append(digits, static_cast<std::size_t>(end - digits));
  return *this;
}

void ProcedureLine::Append(const char* text, std::size_t length) {
  if (overflowed_) return;
  if (length > kSize - 1 - length_) {
    overflowed_ = true;
    return;
  }
  std::memcpy(text_ + length_, text, length);
  length_ += length;
  text_[length_] = '\0';
}
