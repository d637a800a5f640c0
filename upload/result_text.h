// Bounded searches and number readings for result files. A text range is given by its first
// and its last character; nothing past the last is read, so the text need not be terminated.
// Numbers are read from terminated copies, the way atoi and atof read them, but without
// depending on the locale.
#pragma once

#include <cstdint>

namespace upload_text {

// The first occurrence of `needle` (a terminated, non-empty text) in first..last, or null.
const char* FindText(const char* first, const char* last, const char* needle);
// The first occurrence of `needle` in first..last that begins a line, at `first` or right
// after a CR or LF; or null.
const char* FindLineStart(const char* first, const char* last, const char* needle);
// The header line of `key` in first..last: the first line that begins with the key followed
// by a TAB. The position of the key, or null. An occurrence inside a line, as in the FILENAME
// value, whose device tag may hold a key's name, is not the key.
const char* FindHeaderKey(const char* first, const char* last, const char* key);
// The first `c` in from..last, or null.
const char* FindChar(const char* from, const char* last, char c);
// Whether the first nine bytes hold "!RE=": the instrument's error answer instead of a file.
[[nodiscard]] bool IsErrorAnswer(const char* first, const char* last);
// Whether the text ends with the CR LF of its last line, as a file that came to its end does.
[[nodiscard]] bool EndsWithLineEnd(const char* first, const char* last);

// Space, TAB, CR, LF, vertical tab and form feed.
[[nodiscard]] bool IsWhiteSpace(char c);

// Leading white space, an optional sign and decimal digits; 0 when there are none. Values
// beyond 32 bits are held at the nearest limit.
std::int32_t ReadInteger(const char* text);
// Leading white space and a decimal (or 0x hexadecimal) real number with an optional
// exponent; 0.0 when there is none. Too large a magnitude gives an infinity.
double ReadReal(const char* text);
// The same readings of a text that is one number and nothing else (white space around it
// aside): "3.991abc" or "12 3" is no number, where ReadReal and ReadInteger would take its
// start. False, with `value` left alone, for such a text.
[[nodiscard]] bool ReadWholeInteger(const char* text, std::int32_t* value);
[[nodiscard]] bool ReadWholeReal(const char* text, double* value);
// The value as single precision holds it; beyond its range an infinity of the same sign.
float ToSingle(double value);

}  // namespace upload_text
