/*
 * Owns what the driver hands out in one upload call and copies it into an UploadedTag of the
 * host's own. An UploadCallOut starts null and zeroed, the call fills it, Take copies from it, and
 * the destructor frees the driver's strings. Take must therefore run while the object lives, but
 * its copy may outlast it. DropUnreceived then works on the copy and removes the records its
 * status does not vouch for.
 */
#include "host/instrument/upload_call.h"

#include <algorithm>
#include <cstring>

#include "platform/task_memory.h"

namespace host {

namespace {

// Writes one code point as one to four bytes: U+00E9 becomes C3 A9. It does not check for
// surrogates; WideToUtf8 replaces or joins them first.
void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

UploadedResult TakeResult(const tagFCI_RESULT_PROPORTIONAL& record) {
  UploadedResult result;
  result.input_lrv = record.dInputLowerRangeValue;
  result.input_urv = record.dInputUpperRangeValue;
  result.input_units = record.nInputRangeUnits;
  result.output_lrv = record.dOutputLowerRangeValue;
  result.output_urv = record.dOutputUpperRangeValue;
  result.output_units = record.nOutputRangeUnits;
  result.relationship = record.nRelationship;
  // Kept as the instrument gave it, even out of range, so it can differ from the number of points
  // copied below.
  result.num_points = record.nNumberOfTestPoints;
  // The count comes from the instrument's file: never read past the arrays.
  const int held = std::clamp(record.nNumberOfTestPoints, 0, kFciMaxTestPoints);
  for (int i = 0; i < held; ++i) result.points.push_back({record.adInput[i], record.adOutput[i]});
  result.aux_manufacturer = WideToUtf8(record.szwAuxEquipManufacturer);
  result.aux_model = WideToUtf8(record.szwAuxEquipModel);
  result.aux_serial = WideToUtf8(record.szwAuxEquipSerialNum);
  result.ambient_temperature = record.dAmbientTemperature;
  result.ambient_units = record.nAmbientTemperatureUnits;
  result.test_date = record.TestDate;
  return result;
}

// CoTaskMemFree accepts null, and clearing the pointer keeps a second call from freeing the text
// twice.
void Release(LPWSTR& text) {
  CoTaskMemFree(text);
  text = nullptr;
}

void ReleaseResultStrings(tagFCIRESULT& record) {
  // The strings belong to the proportional record, so they are touched only when the type says
  // there is one.
  if (record.ResultType != FCI_TYPE_PROPORTIONAL) return;
  Release(record.Results.szwAuxEquipManufacturer);
  Release(record.Results.szwAuxEquipModel);
  Release(record.Results.szwAuxEquipSerialNum);
}

}  // namespace

void DropUnreceived(UploadedTag& tag) {
  if (tag.status == FCI_OK) return;
  tag.as_left.reset();
  if (tag.status == FCI_FAILED) tag.as_found.reset();
}

std::optional<std::string> WideToUtf8(LPCWSTR text) {
  if (text == nullptr) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; text[i] != 0; ++i) {
    const char16_t c = text[i];
    // Looking one unit ahead stays inside the text: this unit is not the terminator, so the next
    // is at worst the terminator, which is no low surrogate.
    if (IsHighSurrogate(c) && IsLowSurrogate(text[i + 1])) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
      AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, c);
    }
  }
  return out;
}

UploadCallOut::UploadCallOut() {
  // Zeroed records hold null string pointers, so the destructor has nothing to free if the call
  // wrote nothing.
  std::memset(&comm_def, 0, sizeof comm_def);
  std::memset(&as_found, 0, sizeof as_found);
  std::memset(&as_left, 0, sizeof as_left);
}

UploadCallOut::~UploadCallOut() {
  for (LPWSTR* text : {&location, &device_tag, &device_serial, &technician, &service_note}) Release(*text);
  ReleaseResultStrings(as_found);
  ReleaseResultStrings(as_left);
}

// A null string stays an empty optional, distinct from an empty text, and a record of another type
// leaves its result empty.
UploadedTag UploadCallOut::Take(tagFCISTATUS status) const {
  UploadedTag tag;
  tag.status = status;
  tag.location = WideToUtf8(location);
  tag.tag = WideToUtf8(device_tag);
  tag.serial = WideToUtf8(device_serial);
  tag.technician = WideToUtf8(technician);
  tag.service_note = WideToUtf8(service_note);
  tag.temperature_std = temperature_std;
  tag.comm_type = comm_def.CommType;
  if (as_found.ResultType == FCI_TYPE_PROPORTIONAL) tag.as_found = TakeResult(as_found.Results);
  if (as_left.ResultType == FCI_TYPE_PROPORTIONAL) tag.as_left = TakeResult(as_left.Results);
  return tag;
}

}  // namespace host
