/*
 * Converts between a GUID and its braced text. Writing splits the GUID into 32 digits, then places
 * them around the dashes. Reading checks each character, collects 32 nibbles and rebuilds the
 * fields from them. Both directions use the same dash positions, so they agree on the layout.
 */
#include "platform/clsid_text.h"

#include "platform/task_memory.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Byte order of the registry text: Data1, Data2, Data3 as numbers, Data4 byte by byte.
// Positions are those of the braced form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
constexpr int kTextLength = 38;
// Indexes count the opening brace as 0: the first eight digits fill 1 to 8, so the first dash is
// at 9.
constexpr int kDashes[] = {9, 14, 19, 24};

bool IsDashPosition(int i) {
  for (int dash : kDashes)
    if (i == dash) return true;
  return false;
}

// The 32 hexadecimal digits of a GUID in text order.
void GuidDigits(const GUID& guid, char digits[32]) {
  int n = 0;
  // Highest digit first: 0x00AB with count 4 uses shifts 12, 8, 4 and 0, giving 0, 0, A, B.
  auto put = [&](std::uint32_t value, int count) {
    for (int shift = (count - 1) * 4; shift >= 0; shift -= 4) digits[n++] = kHexDigits[(value >> shift) & 0xF];
  };
  put(guid.Data1, 8);
  put(guid.Data2, 4);
  put(guid.Data3, 4);
  for (std::uint8_t byte : guid.Data4) put(byte, 2);
}

}  // namespace

namespace platform::internal {

void FormatClsid(const GUID& guid, OLECHAR text[kClsidTextSize]) {
  char digits[32];
  GuidDigits(guid, digits);
  int next = 0;
  text[0] = u'{';
  for (int i = 1; i < kTextLength - 1; ++i) text[i] = IsDashPosition(i) ? u'-' : static_cast<OLECHAR>(digits[next++]);
  text[kTextLength - 1] = u'}';
  text[kTextLength] = 0;
}

std::string ClsidString(const GUID& guid) {
  OLECHAR wide[kClsidTextSize];
  FormatClsid(guid, wide);
  // The text is plain ASCII, so narrowing each unit loses nothing; the range stops before the NUL.
  return std::string(wide, wide + kTextLength);
}

}  // namespace platform::internal

bool CLSIDFromText(const char* text, CLSID& clsid) {
  if (text == nullptr) return false;
  std::uint8_t nibbles[32];
  int n = 0;
  for (int i = 0; i < kTextLength; ++i) {
    const char c = text[i];
    // Stopping at the NUL keeps the loop from reading past the end of a short string.
    if (c == '\0') return false;
    if (i == 0) {
      if (c != '{') return false;
    } else if (i == kTextLength - 1) {
      if (c != '}') return false;
    } else if (IsDashPosition(i)) {
      if (c != '-') return false;
    } else {
      const int value = HexValue(c);
      if (value < 0) return false;
      nibbles[n++] = static_cast<std::uint8_t>(value);
    }
  }
  if (text[kTextLength] != '\0') return false;

  auto take = [&nibbles](int first, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 4) | nibbles[first + i];
    return value;
  };
  // Built apart, so `clsid` changes only when the whole text was valid.
  CLSID parsed{};
  parsed.Data1 = take(0, 8);
  parsed.Data2 = static_cast<std::uint16_t>(take(8, 4));
  parsed.Data3 = static_cast<std::uint16_t>(take(12, 4));
  // Data4 starts at nibble 16, two per byte: i = 3 takes nibbles 22 and 23.
  for (int i = 0; i < 8; ++i) parsed.Data4[i] = static_cast<std::uint8_t>(take(16 + 2 * i, 2));
  clsid = parsed;
  return true;
}
