// Filling the proportional result records from a result file and its procedure.
#include <cstring>
#include <iterator>

#include "units/unit_tables.h"
#include "com/string_handover.h"
#include "link/text_scan.h"
#include "resources/module_resources.h"
#include "upload/result_reader.h"
#include "upload/result_text.h"

namespace {

constexpr std::size_t kPointCountSize = 10;  // "NO. OF POINTS" value
constexpr std::size_t kRowSize = 250;
constexpr std::size_t kNumberSize = 50;

// The FCI unit code of a unit word, through the unit labels; -1 when the word is unknown.
std::int32_t UnitCodeOf(const char* word) {
  const UnitRow* row = FindUnitByName(word);
  return row == nullptr ? -1 : static_cast<std::int32_t>(row->code);
}

// The number in `column` (from 1) of a terminated row: the field after the (column-1)-th TAB,
// without leading white space, up to the next white space. False for a missing column, a
// number that is empty or too long, or a field that is not one number to its end ("3.991abc",
// "4.0 12"): a reading spoiled on the way is never taken for another one, nor for zero.
bool ReadRowNumber(const char* row, std::int32_t column, double* value) {
  const char* field = row;
  for (std::int32_t tab = 1; tab < column; ++tab) {
    field = std::strchr(field, '\t');
    if (field == nullptr) return false;
    ++field;
  }
  while (*field != '\0' && upload_text::IsWhiteSpace(*field)) ++field;
  std::size_t length = 0;
  while (field[length] != '\0' && !upload_text::IsWhiteSpace(field[length])) ++length;
  if (length == 0 || length >= kNumberSize) return false;
  // Only white space may follow the number within its field.
  for (const char* rest = field + length; *rest != '\0' && *rest != '\t'; ++rest) {
    if (!upload_text::IsWhiteSpace(*rest)) return false;
  }
  char number[kNumberSize] = {};
  std::memcpy(number, field, length);
  return upload_text::ReadWholeReal(number, value);
}

// A header value the records take: found, or (for a value not given, or not used) left as
// it was. A value of the wrong form fails the file.
bool Usable(HeaderValue value) { return value != ValueMalformed; }

}  // namespace

void CResultReader::ClearResult(tagFCIRESULT* result) {
  if (result == nullptr || result->ResultType != FCI_TYPE_PROPORTIONAL) return;
  auto& r = result->Results;
  r.dInputLowerRangeValue = ResultNoValue;
  r.dInputUpperRangeValue = ResultNoValue;
  r.dOutputLowerRangeValue = ResultNoValue;
  r.dOutputUpperRangeValue = ResultNoValue;
  r.dAmbientTemperature = ResultNoValue;
  r.nInputRangeUnits = ResultNoUnit;
  r.nOutputRangeUnits = ResultNoUnit;
  r.nRelationship = ResultNoUnit;
  r.nAmbientTemperatureUnits = ResultNoUnit;
  r.nNumberOfTestPoints = 0;
  for (double& input : r.adInput) input = 0.0;
  for (double& output : r.adOutput) output = 0.0;
  r.TestDate = SYSTEMTIME{};
  // The strings are not released here: the record is the host's, and so is what it held.
  r.szwAuxEquipManufacturer = nullptr;
  r.szwAuxEquipModel = nullptr;
  r.szwAuxEquipSerialNum = nullptr;
}

tagFCISTATUS CResultReader::ReadResultHeader(const char* first, const char* last, const char* procedure_name,
                                             std::int32_t record_type, tagFCIRESULT* as_found, tagFCIRESULT* as_left) {
  if (as_found == nullptr || as_left == nullptr) return FCI_FAILED;
  ClearResult(as_found);
  ClearResult(as_left);
  ++header_reads_;
  ProcedureRanges ranges;
  const tagFCISTATUS status = ReadProcedureRanges(procedure_name, &ranges);
  if (status != FCI_OK) return status;
  tagFCIRESULT* const records[] = {as_found, as_left};
  for (tagFCIRESULT* record : records) {
    record->Results.dInputLowerRangeValue = ranges.input_lower;
    record->Results.dInputUpperRangeValue = ranges.input_upper;
    record->Results.dOutputLowerRangeValue = ranges.output_lower;
    record->Results.dOutputUpperRangeValue = ranges.output_upper;
    record->Results.nRelationship = ranges.relation_flag == 1 ? FCI_RELTYPE_SQRT : FCI_RELTYPE_LINEAR;
  }

  // A unit that is missing or unknown ends the reading here: what follows stays cleared.
  char output_word[kUnitWordSize] = {};
  char input_word[kUnitWordSize] = {};
  if (!ReadColumnUnits(first, last, record_type, output_word, input_word)) return FCI_OK;
  const std::int32_t output_code = UnitCodeOf(output_word);
  if (output_code < 0) return FCI_OK;
  for (tagFCIRESULT* record : records) record->Results.nOutputRangeUnits = output_code;
  const std::int32_t input_code = UnitCodeOf(input_word);
  if (input_code < 0) return FCI_OK;
  for (tagFCIRESULT* record : records) record->Results.nInputRangeUnits = input_code;

  double temperature = ResultNoValue;
  std::int32_t temperature_unit = ResultNoUnit;
  const HeaderValue ambient = ReadAmbientTemperature(first, last, &temperature, &temperature_unit);
  if (!Usable(ambient)) return FCI_FAILED;
  if (ambient == ValueFound) {
    for (tagFCIRESULT* record : records) {
      record->Results.dAmbientTemperature = temperature;
      record->Results.nAmbientTemperatureUnits = temperature_unit;
    }
  }
  SYSTEMTIME date{};
  const HeaderValue dated = ReadTestDate(first, last, &date);
  if (!Usable(dated)) return FCI_FAILED;
  if (dated == ValueFound) {
    for (tagFCIRESULT* record : records) record->Results.TestDate = date;
  }
  char sensor[kSensorSerialSize] = {};
  const HeaderValue sensed = ReadSensorSerial(first, last, sensor);
  if (!Usable(sensed)) return FCI_FAILED;
  if (sensed == ValueFound) {
    for (tagFCIRESULT* record : records) ToTaskMemWide(&record->Results.szwAuxEquipSerialNum, sensor);
  }
  return FCI_OK;
}

tagFCISTATUS CResultReader::ReadAsLeftHeader(const char* first, const char* last, tagFCIRESULT* as_left) {
  if (as_left == nullptr) return FCI_FAILED;
  double temperature = ResultNoValue;
  std::int32_t temperature_unit = ResultNoUnit;
  const HeaderValue ambient = ReadAmbientTemperature(first, last, &temperature, &temperature_unit);
  if (!Usable(ambient)) return FCI_FAILED;
  if (ambient == ValueFound) {
    as_left->Results.dAmbientTemperature = temperature;
    as_left->Results.nAmbientTemperatureUnits = temperature_unit;
  }
  SYSTEMTIME date{};
  const HeaderValue dated = ReadTestDate(first, last, &date);
  if (!Usable(dated)) return FCI_FAILED;
  if (dated == ValueFound) as_left->Results.TestDate = date;
  return FCI_OK;
}

tagFCISTATUS CResultReader::ReadResultPoints(const char* first, const char* last, std::int32_t record_type,
                                             tagFCIRESULT* result) {
  if (result == nullptr) return FCI_FAILED;
  auto& r = result->Results;
  char count_text[kPointCountSize] = {};
  if (FindKeyValue(first, last, "NO. OF POINTS", count_text, sizeof count_text) != ValueFound) return FCI_FAILED;
  std::int32_t count = 0;
  if (!upload_text::ReadWholeInteger(count_text, &count)) return FCI_FAILED;
  r.nNumberOfTestPoints = count;
  if (count > static_cast<std::int32_t>(std::size(r.adInput))) return FCI_ERR_MAXPOINTS;

  const RecordLayout* layout = FindRecordLayout(record_type);
  if (layout == nullptr) return FCI_FAILED;
  const char* row = upload_text::FindHeaderKey(first, last, "RECORD TYPE");
  if (row == nullptr) return FCI_FAILED;
  for (std::int32_t line = 0; line < layout->lines_to_pass; ++line) {
    const char* lf = upload_text::FindChar(row, last, '\n');
    if (lf == nullptr || lf >= last) return FCI_FAILED;
    row = lf + 1;
  }

  for (std::int32_t i = 0; i < count; ++i) {
    const char* cr = row == nullptr ? nullptr : upload_text::FindChar(row, last, '\r');
    if (cr == nullptr) return FCI_FAILED;
    char text[kRowSize] = {};
    if (!CopyRange(text, sizeof text, row, cr - 1)) return FCI_FAILED;
    if (!ReadRowNumber(text, layout->output_column, &r.adOutput[i])) return FCI_FAILED;
    if (!ReadRowNumber(text, layout->input_column, &r.adInput[i])) return FCI_FAILED;
    // The next row begins after the CR LF; there is none when the text ends there.
    row = last - cr >= 2 ? cr + 2 : nullptr;
  }
  return FCI_OK;
}
