#include "upload/result_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace upload_text {

const char* FindText(const char* first, const char* last, const char* needle) {
  if (first == nullptr || last == nullptr || needle == nullptr || last < first) return nullptr;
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
  const char* head_last = last - first >= 8 ? first + 8 : last;
  return FindText(first, head_last, "!RE=") != nullptr;
}

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::int32_t ReadInteger(const char* text) {
  if (text == nullptr) return 0;
  while (IsWhiteSpace(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    if (value < kLimit) value = value * 10 + (*text - '0');
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

double ReadReal(const char* text) {
  if (text == nullptr) return 0.0;
  while (IsWhiteSpace(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  if (*text == '+' || *text == '-') return 0.0;
  const char* end = text + std::strlen(text);
  std::chars_format format = std::chars_format::general;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text += 2;
    format = std::chars_format::hex;
  }
  double value = 0.0;
  const auto [stop, error] = std::from_chars(text, end, value, format);
  if (error == std::errc::result_out_of_range) {
    // from_chars leaves the value alone; atof gives an infinity for too large a magnitude
    // and zero for too small a one. Only a negative exponent makes a number too small.
    const std::string_view digits(text, static_cast<std::size_t>(stop - text));
    const std::size_t exponent = digits.find_first_of(format == std::chars_format::hex ? "pP" : "eE");
    const bool tiny = exponent != std::string_view::npos && exponent + 1 < digits.size() && digits[exponent + 1] == '-';
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (error != std::errc()) {
    value = 0.0;
  }
  return negative ? -value : value;
}

float ToSingle(double value) {
  if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
  if (value > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
  if (value < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

}  // namespace upload_text
