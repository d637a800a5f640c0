// One line of procedure text, composed in a fixed line area. Numbers are written in fixed
// point with a given number of decimals, as printf's %.Nf would in the C locale, whatever the
// process locale. A line that would not fit is never cut or overrun: the line remembers that
// it overflowed and the caller refuses it.
#pragma once

#include <cstddef>

class ProcedureLine {
 public:
  static constexpr std::size_t kSize = 128;  // 127 characters and a zero

  ProcedureLine& Text(const char* text);
  ProcedureLine& Fixed(double value, int decimals);
  // Fixed point with at least `min_decimals` decimals and as many more as it takes for the
  // text to read back, the way the upload reads a range, as the same single-precision value
  // (0.025 stays 0.025, 4 becomes 4.00). A value no text within the line area reads back as
  // overflows the line.
  ProcedureLine& ExactFixed(float value, int min_decimals);
  // The decimals ExactFixed writes `value` with; -1 when no text within the line area reads
  // back as it. Starting from the usual decimals keeps a text that lost nothing as it was.
  static int ReadBackDecimals(float value, int min_decimals);
  // Fixed point with at least `min_decimals` decimals and as many more as it takes for the
  // text to read back within `resolution` of the value: a computed value is written to the
  // resolution it is meant for, not with every digit of its rounding error. A value no text
  // within the line area comes that close to overflows the line.
  ProcedureLine& FixedWithin(double value, int min_decimals, double resolution);
  // The decimals FixedWithin writes `value` with; -1 when none within the line area will do.
  static int DecimalsWithin(double value, int min_decimals, double resolution);
  ProcedureLine& Integer(long value);
  // Ends the line with a carriage return.
  ProcedureLine& EndLine() { return Text("\r"); }

  const char* c_str() const { return text_; }
  std::size_t size() const { return length_; }
  bool overflowed() const { return overflowed_; }

 private:
  void Append(const char* text, std::size_t length);

  char text_[kSize] = {};
  std::size_t length_ = 0;
  bool overflowed_ = false;
};
