#include "download/procedure_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "upload/result_text.h"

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

namespace {

// The fewest decimals from `min_decimals` on whose fixed-point text of `value`, read back as
// the upload reads numbers, `reads_back` accepts; -1 when no text within a line does.
template <typename Accept>
int FirstDecimals(double value, int min_decimals, Accept reads_back) {
  min_decimals = std::max(min_decimals, 0);
  // Infinities and NaN have no digits to keep; they are written as Fixed writes them.
  if (!std::isfinite(value)) return min_decimals;
  char digits[400];
  for (int decimals = min_decimals; decimals < static_cast<int>(ProcedureLine::kSize); ++decimals) {
    const auto [end, error] =
        std::to_chars(digits, digits + sizeof digits - 1, value, std::chars_format::fixed, decimals);
    if (error != std::errc()) break;
    *end = '\0';
    if (reads_back(upload_text::ReadReal(digits))) return decimals;
  }
  return -1;
}

}  // namespace

int ProcedureLine::ReadBackDecimals(float value, int min_decimals) {
  return FirstDecimals(static_cast<double>(value), min_decimals,
                       [value](double read) { return upload_text::ToSingle(read) == value; });
}

int ProcedureLine::DecimalsWithin(double value, int min_decimals, double resolution) {
  return FirstDecimals(value, min_decimals, [&](double read) { return std::fabs(read - value) <= resolution; });
}

ProcedureLine& ProcedureLine::FixedWithin(double value, int min_decimals, double resolution) {
  const int decimals = DecimalsWithin(value, min_decimals, resolution);
  if (decimals < 0) {
    overflowed_ = true;
    return *this;
  }
  return Fixed(value, decimals);
}

ProcedureLine& ProcedureLine::ExactFixed(float value, int min_decimals) {
  const int decimals = ReadBackDecimals(value, min_decimals);
  if (decimals < 0) {
    overflowed_ = true;  // no text the line area could hold reads back as the value
    return *this;
  }
  return Fixed(value, decimals);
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
