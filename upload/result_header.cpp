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
  return upload_text::ReadWholeInteger(value, record_type) ? ValueFound : ValueMalformed;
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
  // The number, a space, the unit.
  char* space = std::strchr(text, ' ');
  if (space == nullptr || space == text || space[1] == '\0') return ValueMalformed;
  *space = '\0';
  double temperature = 0.0;
  if (!upload_text::ReadWholeReal(text, &temperature)) return ValueMalformed;
  const char scale = text[length - 1];
  if (scale != 'C' && scale != 'F') return ValueMissing;  // a scale the records do not carry
  *value = temperature;
  *unit = scale == 'C' ? 32 : 33;
  return ValueFound;
}

namespace {

// One to four decimal digits and nothing else, as the instrument writes the parts of a date
// and a time.
bool ReadDatePart(const char* text, WORD* part) {
  const std::size_t length = std::strlen(text);
  if (length == 0 || length > 4) return false;
  WORD value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
    value = static_cast<WORD>(value * 10 + (*c - '0'));
  }
  *part = value;
  return true;
}

}  // namespace

HeaderValue CResultReader::ReadTestDate(const char* first, const char* last, SYSTEMTIME* date) {
  if (date == nullptr) return ValueMissing;
  *date = SYSTEMTIME{};
  char text[kDateValueSize] = {};
  if (FindKeyValue(first, last, "DATE:", text, sizeof text) != ValueFound) return ValueMissing;
  SYSTEMTIME read{};
  char* slash = std::strchr(text, '/');
  if (slash == nullptr) return ValueMalformed;
  *slash = '\0';
  char* month = slash + 1;
  slash = std::strchr(month, '/');
  if (slash == nullptr) return ValueMalformed;
  *slash = '\0';
  if (!ReadDatePart(text, &read.wDay) || !ReadDatePart(month, &read.wMonth) || !ReadDatePart(slash + 1, &read.wYear)) {
    return ValueMalformed;
  }

  char time[kNumberValueSize] = {};
  if (FindKeyValue(first, last, "TIME:", time, sizeof time) == ValueFound) {
    char* colon = std::strchr(time, ':');
    if (colon == nullptr) return ValueMalformed;
    *colon = '\0';
    char* minute = colon + 1;
    // Seconds after the minutes are taken as a part of the time, and not kept.
    WORD seconds = 0;
    if (char* second = std::strchr(minute, ':'); second != nullptr) {
      *second = '\0';
      if (!ReadDatePart(second + 1, &seconds)) return ValueMalformed;
    }
    if (!ReadDatePart(time, &read.wHour) || !ReadDatePart(minute, &read.wMinute)) return ValueMalformed;
  }
  *date = read;
  return ValueFound;
}

HeaderValue CResultReader::ReadSensorSerial(const char* first, const char* last, char (&buffer)[kSensorSerialSize]) {
  buffer[0] = '\0';
  static constexpr char kKey[] = "PRESSURE EXT";
  // Only where it begins a line: the FILENAME line may hold it inside a device tag.
  const char* at = upload_text::FindLineStart(first, last, kKey);
  if (at == nullptr) return ValueMissing;
  // The serial stands on the key's own line: a '(' further down (a heading's "psi(G)") is
  // not the sensor's, and a line without one is not of the key's form.
  const char* line_end = at + (sizeof kKey - 1);
  while (line_end <= last && *line_end != '\r' && *line_end != '\n') ++line_end;
  const char* open = FindChar(at + (sizeof kKey - 1), line_end - 1, '(');
  if (open == nullptr) return ValueMalformed;
  const char* end = open + 1;
  while (end <= last && !upload_text::IsWhiteSpace(*end)) ++end;
  if (end > last || end == open + 1) return ValueMalformed;
  std::size_t length = static_cast<std::size_t>(end - (open + 1));
  if (length > kSensorSerialSize - 1) length = kSensorSerialSize - 1;
  std::memcpy(buffer, open + 1, length);
  buffer[length] = '\0';
  return ValueFound;
}

bool CResultReader::IsWholeResultFile(const char* first, const char* last, const char* name) {
  if (name == nullptr || !upload_text::EndsWithLineEnd(first, last)) return false;
  char value[kFileNameSize] = {};
  if (FindKeyValue(first, last, "FILENAME", value, sizeof value) != ValueFound) return false;
  return std::strcmp(value, name) == 0;
}
