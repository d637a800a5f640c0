// The header lines of a result file: key, TAB, value, CR, LF.
#include <cstring>

#include "link/text_scan.h"
#include "resources/module_resources.h"
#include "resources/string_ids.h"
#include "upload/result_reader.h"
#include "upload/result_text.h"

namespace {

using upload_text::FindChar;

// Value buffers of the keys that are read as numbers or dates.
constexpr std::size_t kNumberValueSize = 10;  // "RECORD TYPE", "AMBIENT TEMP", "NO. OF POINTS", "TIME:"
constexpr std::size_t kDateValueSize = 15;    // "DATE:"
constexpr std::size_t kKeySize = 20;          // the technician key, from a string resource

// The position of the last `c` in a terminated text, or null.
char* LastOf(char* text, char c) { return std::strrchr(text, c); }

}  // namespace

HeaderValue CResultReader::FindKeyValue(const char* first, const char* last, const char* key, char* buffer,
                                        std::size_t size) {
  if (first == nullptr || last == nullptr || key == nullptr || buffer == nullptr || size == 0) return ValueMissing;
  buffer[0] = '\0';
  const char* at = upload_text::FindHeaderKey(first, last, key);
  if (at == nullptr) return ValueMissing;
  const char* separator = at + std::strlen(key);  // the TAB after the key
  const char* cr = FindChar(separator, last, '\r');
  if (cr == nullptr) return ValueMissing;
  // The value follows the last TAB of the line, which is at the latest the one after the key.
  const char* tab = cr - 1;
  ScanBackward(tab, '\t', separator);
  return CopyRange(buffer, size, tab + 1, cr - 1) ? ValueFound : ValueMissing;
}

HeaderValue CResultReader::ReadFileName(const char* first, const char* last, char (&buffer)[kFileNameSize]) {
  if (FindKeyValue(first, last, "FILENAME", buffer, kFileNameSize) != ValueFound) return ValueMissing;
  char* dot = LastOf(buffer, '.');
  if (dot == nullptr) {
    buffer[0] = '\0';
    return ValueMissing;
  }
  *dot = '\0';
  return ValueFound;
}

HeaderValue CResultReader::ReadDeviceSerial(const char* first, const char* last, char (&buffer)[kDeviceSerialSize]) {
  return FindKeyValue(first, last, "DUT S/N", buffer, kDeviceSerialSize);
}

HeaderValue CResultReader::ReadTechnician(const char* first, const char* last, char (&buffer)[kTechnicianSize]) {
  buffer[0] = '\0';
  char key[kKeySize] = {};
  if (res::LoadModuleString(res::kUserId, key, static_cast<int>(sizeof key)) <= 0) return ValueMissing;
  for (char* c = key; *c != '\0'; ++c) {
    if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
  }
  return FindKeyValue(first, last, key, buffer, kTechnicianSize);
}

HeaderValue CResultReader::ReadRecordType(const char* first, const char* last, std::int32_t* record_type) {
  if (record_type == nullptr) return ValueMissing;
  char value[kNumberValueSize] = {};
  if (FindKeyValue(first, last, "RECORD TYPE", value, sizeof value) != ValueFound) return ValueMissing;
  *record_type = upload_text::ReadInteger(value);
  return ValueFound;
}

HeaderValue CResultReader::ReadAmbientTemperature(const char* first, const char* last, double* value,
                                                  std::int32_t* unit) {
  if (value == nullptr || unit == nullptr) return ValueMissing;
  *value = ResultNoValue;
  *unit = ResultNoUnit;
  char text[kNumberValueSize] = {};
  if (FindKeyValue(first, last, "AMBIENT TEMP", text, sizeof text) != ValueFound) return ValueMissing;
  // A value that begins with a NUL byte is copied as an empty text: it has no scale letter.
  const std::size_t length = std::strlen(text);
  if (length == 0) return ValueMissing;
  const char scale = text[length - 1];
  if (scale == 'C') {
    *unit = 32;
  } else if (scale == 'F') {
    *unit = 33;
  } else {
    return ValueMissing;
  }
  char* space = std::strchr(text, ' ');
  if (space == nullptr) return ValueMissing;
  *space = '\0';
  *value = upload_text::ReadReal(text);
  return ValueFound;
}

HeaderValue CResultReader::ReadTestDate(const char* first, const char* last, SYSTEMTIME* date) {
  if (date == nullptr) return ValueMissing;
  *date = SYSTEMTIME{};
  char text[kDateValueSize] = {};
  if (FindKeyValue(first, last, "DATE:", text, sizeof text) != ValueFound) return ValueMissing;
  char* slash = std::strchr(text, '/');
  if (slash == nullptr) return ValueMissing;
  *slash = '\0';
  date->wDay = static_cast<WORD>(upload_text::ReadInteger(text));
  char* month = slash + 1;
  slash = std::strchr(month, '/');
  if (slash == nullptr) return ValueMissing;
  *slash = '\0';
  date->wMonth = static_cast<WORD>(upload_text::ReadInteger(month));
  date->wYear = static_cast<WORD>(upload_text::ReadInteger(slash + 1));

  char time[kNumberValueSize] = {};
  if (FindKeyValue(first, last, "TIME:", time, sizeof time) != ValueFound) return ValueFound;
  char* colon = std::strchr(time, ':');
  if (colon == nullptr) return ValueMissing;
  *colon = '\0';
  date->wHour = static_cast<WORD>(upload_text::ReadInteger(time));
  date->wMinute = static_cast<WORD>(upload_text::ReadInteger(colon + 1));
  return ValueFound;
}

HeaderValue CResultReader::ReadSensorSerial(const char* first, const char* last, char (&buffer)[kSensorSerialSize]) {
  buffer[0] = '\0';
  static constexpr char kKey[] = "PRESSURE EXT";
  // Only where it begins a line: the FILENAME line may hold it inside a device tag.
  const char* at = upload_text::FindLineStart(first, last, kKey);
  if (at == nullptr) return ValueMissing;
  const char* open = FindChar(at + (sizeof kKey - 1), last, '(');
  if (open == nullptr) return ValueMissing;
  const char* end = open + 1;
  while (end <= last && !upload_text::IsWhiteSpace(*end)) ++end;
  if (end > last) return ValueMissing;
  std::size_t length = static_cast<std::size_t>(end - (open + 1));
  if (length > kSensorSerialSize - 1) length = kSensorSerialSize - 1;
  std::memcpy(buffer, open + 1, length);
  buffer[length] = '\0';
  return ValueFound;
}
