/*
 * Searches byte ranges and reads numbers without leaving the text or consulting the locale. The
 * line-start searches repeat FindText and test each hit, so a match inside a line is skipped
 * rather than ending the search. Number readings go through IntegerAt or RealAt, which return the
 * value with the place where it stopped. The lenient readers return just the value, while the
 * whole-text readers also check what follows that place. No state is kept between calls.
 */
#include "upload/result_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace upload_text {

const char* FindText(const char* first, const char* last, const char* needle) {
  if (first == nullptr || last == nullptr || needle == nullptr || last < first) return nullptr;
  // `last` is the last byte itself, not one past it, hence the + 1: with first == last the text is
  // one byte long.
  const std::string_view text(first, static_cast<std::size_t>(last - first) + 1);
  const std::string_view wanted(needle);
  if (wanted.empty()) return nullptr;
  const std::size_t at = text.find(wanted);
  return at == std::string_view::npos ? nullptr : first + at;
}

namespace {

// The first occurrence of `needle` in first..last that begins a line and that `fits` takes.
template <typename Fits>
const char* FindAtLineStart(const char* first, const char* last, const char* needle, Fits fits) {
  for (const char* from = first; from != nullptr && from <= last;) {
    const char* at = FindText(from, last, needle);
    if (at == nullptr) return nullptr;
    // Testing `at == first` before at[-1] keeps the look back from reading the byte before the
    // range.
    if ((at == first || at[-1] == '\r' || at[-1] == '\n') && fits(at)) return at;
    from = at + 1;
  }
  return nullptr;
}

}  // namespace

const char* FindLineStart(const char* first, const char* last, const char* needle) {
  return FindAtLineStart(first, last, needle, [](const char*) { return true; });
}

const char* FindHeaderKey(const char* first, const char* last, const char* key) {
  if (key == nullptr) return nullptr;
  const std::size_t length = std::strlen(key);
  return FindAtLineStart(first, last, key, [last, length](const char* at) {
    // last - at is the highest index still in range, so at[length] is read only when the TAB's
    // place exists: an 11-character key needs last - at of at least 11.
    return static_cast<std::size_t>(last - at) >= length && at[length] == '\t';
  });
}

const char* FindChar(const char* from, const char* last, char c) {
  if (from == nullptr || last == nullptr) return nullptr;
  for (const char* p = from; p <= last; ++p) {
    if (*p == c) return p;
  }
  return nullptr;
}

bool IsErrorAnswer(const char* first, const char* last) {
  if (first == nullptr || last == nullptr || last < first) return false;
  // first + 8 is the ninth byte; a shorter text is searched up to its own end.
  const char* head_last = last - first >= 8 ? first + 8 : last;
  return FindText(first, head_last, "!RE=") != nullptr;
}

bool EndsWithLineEnd(const char* first, const char* last) {
  // Two bytes are needed, since last[-1] is read.
  if (first == nullptr || last == nullptr || last <= first) return false;
  return last[-1] == '\r' && last[0] == '\n';
}

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

namespace {

// A reading and where the number it read ends; `stop` is null when the text holds none.
template <typename T>
struct Reading {
  T value{};
  const char* stop = nullptr;
};

Reading<std::int32_t> IntegerAt(const char* text) {
  Reading<std::int32_t> reading;
  while (IsWhiteSpace(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  // One above the 32-bit maximum, 2147483648, which is also the magnitude of the minimum, so
  // -2147483648 is still read exactly.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t value = 0;
  const char* digits = text;
  for (; *text >= '0' && *text <= '9'; ++text) {
    // Growth stops once the limit is reached, so the 64-bit value cannot overflow; further digits
    // are still passed over, leaving `stop` after the whole number.
    if (value < kLimit) value = value * 10 + (*text - '0');
  }
  // No digit, as in "abc" or "-": the value stays 0 and the null `stop` marks that nothing was
  // read.
  if (text == digits) return reading;
  reading.stop = text;
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) {
    reading.value = std::numeric_limits<std::int32_t>::max();
  } else if (value < std::numeric_limits<std::int32_t>::min()) {
    reading.value = std::numeric_limits<std::int32_t>::min();
  } else {
    reading.value = static_cast<std::int32_t>(value);
  }
  return reading;
}

Reading<double> RealAt(const char* text) {
  Reading<double> reading;
  while (IsWhiteSpace(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  // from_chars takes a minus sign itself, so without this test "+-5" would be read as -5.
  if (*text == '+' || *text == '-') return reading;
  const char* end = text + std::strlen(text);
  std::chars_format format = std::chars_format::general;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    // from_chars in hex format does not accept the 0x prefix, so it is passed over here.
    text += 2;
    format = std::chars_format::hex;
  }
  double value = 0.0;
  const auto [stop, error] = std::from_chars(text, end, value, format);
  if (error == std::errc::result_out_of_range) {
    // from_chars leaves the value alone; atof gives an infinity for too large a magnitude
    // and zero for too small a one. Only a negative exponent makes a number too small.
    const std::string_view digits(text, static_cast<std::size_t>(stop - text));
    // In hexadecimal "e" is a digit, so the exponent is looked for by its "p". For example,
    // "1e-999" becomes 0 and "1e999" an infinity.
    const std::size_t exponent = digits.find_first_of(format == std::chars_format::hex ? "pP" : "eE");
    const bool tiny = exponent != std::string_view::npos && exponent + 1 < digits.size() && digits[exponent + 1] == '-';
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (error != std::errc()) {
    return reading;
  }
  // The sign was taken off before the conversion, so it is put back here for infinities too.
  reading.value = negative ? -value : value;
  reading.stop = stop;
  return reading;
}

// Whether a reading took its whole text: a number, then white space at most.
template <typename T>
bool TookAll(const Reading<T>& reading) {
  // `stop` must be tested before it is followed. For "12 3" it points at the space, and the "3"
  // after it makes the answer false.
  if (reading.stop == nullptr) return false;
  const char* rest = reading.stop;
  while (IsWhiteSpace(*rest)) ++rest;
  return *rest == '\0';
}

}  // namespace

std::int32_t ReadInteger(const char* text) { return text == nullptr ? 0 : IntegerAt(text).value; }

double ReadReal(const char* text) { return text == nullptr ? 0.0 : RealAt(text).value; }

bool ReadWholeInteger(const char* text, std::int32_t* value) {
  if (text == nullptr || value == nullptr) return false;
  const Reading<std::int32_t> reading = IntegerAt(text);
  if (!TookAll(reading)) return false;
  *value = reading.value;
  return true;
}

bool ReadWholeReal(const char* text, double* value) {
  if (text == nullptr || value == nullptr) return false;
  const Reading<double> reading = RealAt(text);
  if (!TookAll(reading)) return false;
  *value = reading.value;
  return true;
}

float ToSingle(double value) {
  if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
  // Converting a double beyond float's range is undefined in C++, so both ends are handled before
  // the cast.
  if (value > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
  if (value < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

}  // namespace upload_text
