// The unit words of the result table's column headings.
#include <cstring>
#include <string_view>

#include "link/text_scan.h"
#include "upload/result_reader.h"
#include "upload/result_text.h"

namespace {

// A heading line of this many characters or more gives no unit words.
constexpr std::size_t kHeadingSize = 60;

// The unit word at the end of the heading of `column` (from 1) of a terminated heading line.
// A unit label with a space in it ("inH2O 20C") ends in a word that begins with a digit of
// its reference temperature; such a word is taken together with the word in front of it.
bool UnitWordOfColumn(const char* heading, std::int32_t column, char (&word)[CResultReader::kUnitWordSize]) {
  word[0] = '\0';
  const char* field = heading;
  for (std::int32_t tab = 1; tab < column; ++tab) {
    field = std::strchr(field, '\t');
    if (field == nullptr) return false;
    ++field;
  }
  std::string_view text(field, std::strcspn(field, "\t\r"));
  // A bracketed suffix of two letters, as in psi(G), is not part of the unit.
  if (!text.empty() && text.back() == ')') text.remove_suffix(text.size() >= 3 ? 3 : text.size());
  std::size_t space = text.rfind(' ');
  if (space == std::string_view::npos) return false;
  std::size_t start = space + 1;
  while (start < text.size() && (text[start] == '2' || text[start] == '4' || text[start] == '6') &&
         space != std::string_view::npos && space > 0) {
    space = text.rfind(' ', space - 1);
    start = space == std::string_view::npos ? 0 : space + 1;
  }
  const std::string_view unit = text.substr(start);
  if (unit.size() >= CResultReader::kUnitWordSize) return false;
  unit.copy(word, unit.size());
  word[unit.size()] = '\0';
  return true;
}

}  // namespace

bool CResultReader::ReadColumnUnits(const char* first, const char* last, std::int32_t record_type,
                                    char (&output_unit)[kUnitWordSize], char (&input_unit)[kUnitWordSize]) {
  output_unit[0] = '\0';
  input_unit[0] = '\0';
  const char* at = upload_text::FindHeaderKey(first, last, "RECORD TYPE");
  if (at == nullptr) return false;

  // The heading line starts after the CR LF that ends the RECORD TYPE line.
  char heading[kHeadingSize] = {};
  const char* cr = upload_text::FindChar(at, last, '\r');
  if (cr != nullptr && last - cr >= 2) {
    const char* start = cr + 2;
    const char* end = upload_text::FindChar(start, last, '\r');
    if (end != nullptr) CopyRange(heading, sizeof heading, start, end - 1);
  }

  const RecordLayout* layout = FindRecordLayout(record_type);
  if (layout == nullptr) return false;
  if (record_type == 1) {
    UnitWordOfColumn(heading, layout->input_column, input_unit);
    std::memcpy(output_unit, input_unit, kUnitWordSize);
  } else {
    UnitWordOfColumn(heading, layout->output_column, output_unit);
    UnitWordOfColumn(heading, layout->input_column, input_unit);
  }
  return true;
}
