// The upload walk: each call takes the first as-found result file of the memory directory
// that is not yet taken, with the procedure it was run from and its as-left file. The taken
// flags of the directory entries are the walk's whole state.
#include <cstring>
#include <string>

#include "com/string_handover.h"
#include "link/instrument_link.h"
#include "platform/task_memory.h"
#include "upload/received_file.h"
#include "upload/result_reader.h"
#include "upload/result_text.h"

namespace {

// Names derived from an as-found entry use at most this many of its characters.
constexpr std::size_t kDerivedNameSize = 21;

// The first characters of `name` that a derived name holds.
void CopyDerived(const char* name, char (&derived)[kDerivedNameSize]) {
  std::memset(derived, 0, sizeof derived);
  for (std::size_t i = 0; i + 1 < sizeof derived && name[i] != '\0'; ++i) derived[i] = name[i];
}

// The procedure a result file belongs to: its name up to the first '.'.
void ProcedureNameOf(const char* name, char (&procedure)[kDerivedNameSize]) {
  CopyDerived(name, procedure);
  if (char* dot = std::strchr(procedure, '.')) *dot = '\0';
}

// The as-left file of an as-found file: the "1" after the last '.' becomes "2".
void AsLeftNameOf(const char* name, char (&as_left)[kDerivedNameSize]) {
  CopyDerived(name, as_left);
  if (char* dot = std::strrchr(as_left, '.'); dot != nullptr && dot[1] == '1') dot[1] = '2';
}

void Release(LPWSTR* text) {
  if (text == nullptr || *text == nullptr) return;
  CoTaskMemFree(*text);
  *text = nullptr;
}

// Whether the directory lists an as-left file whose as-found file it does not list. Beside an
// as-found file whose as-left file is not listed, that is what a listing looks like whose
// as-left entry lost or changed a character of its name on the way ("PT-101.2" as "PT-01.2").
bool ListsAnAsLeftFileAlone(const CInstrumentLink& link) {
  for (const auto& entry : link.Directory()) {
    if (entry->kind != EntryAsLeft) continue;
    std::string as_found = entry->name;  // ends in ".2"
    as_found.back() = '1';
    bool listed = false;
    for (const auto& other : link.Directory()) listed = listed || as_found == other->name;
    if (!listed) return true;
  }
  return false;
}

// The tag of an as-found file that was not read whole, named after the file the directory
// lists (the file's own FILENAME line is not to be trusted then), unless its strings were
// already handed out.
void NameTheTag(const char* as_found_name, LPWSTR* location, LPWSTR* device_tag) {
  if (*location != nullptr || *device_tag != nullptr) return;
  char procedure[kDerivedNameSize];
  ProcedureNameOf(as_found_name, procedure);
  ToTaskMemWide(location, procedure);
  ToTaskMemWide(device_tag, procedure);
}

}  // namespace

tagFCISTATUS CResultReader::UploadNext(LPWSTR* location, LPWSTR* device_tag, LPWSTR* device_serial, LPWSTR* technician,
                                       std::int32_t* temperature_std, tagFCICOMMDEF* comm_def, tagFCIRESULT* as_found,
                                       tagFCIRESULT* as_left) {
  if (link_ == nullptr || location == nullptr || device_tag == nullptr || device_serial == nullptr ||
      technician == nullptr || temperature_std == nullptr || comm_def == nullptr || as_found == nullptr ||
      as_left == nullptr) {
    return FCI_FAILED;
  }
  LPWSTR* const tag_strings[] = {location, device_tag, device_serial, technician};
  for (LPWSTR* text : tag_strings) *text = nullptr;
  for (;;) {
    DirectoryPosition position = nullptr;
    const DirectoryEntry* entry = link_->NextUntakenResult(&position);
    if (entry == nullptr) return FCI_END_OF_UPLOAD;
    std::int32_t record_type = -1;
    // The records' sensor serials are the driver's only once the header reading has cleared
    // the records; before that they are whatever the host left there.
    const unsigned header_reads = header_reads_;
    const tagFCISTATUS status = UploadResultFile(position, entry->name, location, device_tag, device_serial, technician,
                                                 temperature_std, comm_def, as_found, as_left, &record_type);
    if (status == FCI_OK) return UploadAsLeft(entry->name, record_type, as_left);
    if (status == FCI_FAILED) {
      // Reported for its tag, by name: the host learns which result stays in the instrument.
      NameTheTag(entry->name, location, device_tag);
      return FCI_FAILED;
    }
    // Passed over: nothing handed out for this file stays with the host.
    for (LPWSTR* text : tag_strings) Release(text);
    if (header_reads_ != header_reads) {
      Release(&as_found->Results.szwAuxEquipSerialNum);
      Release(&as_left->Results.szwAuxEquipSerialNum);
    }
  }
}

tagFCISTATUS CResultReader::UploadResultFile(DirectoryPosition position, const char* name, LPWSTR* location,
                                             LPWSTR* device_tag, LPWSTR* device_serial, LPWSTR* technician,
                                             std::int32_t* temperature_std, tagFCICOMMDEF* comm_def,
                                             tagFCIRESULT* as_found, tagFCIRESULT* as_left, std::int32_t* record_type) {
  if (link_ == nullptr || position == nullptr || name == nullptr || record_type == nullptr) return FCI_FAILED;
  char procedure[kDerivedNameSize];
  ProcedureNameOf(name, procedure);
  // Taken before it is read, so a file that fails is not tried again until the next
  // directory read.
  link_->MarkTaken(position, 1);
  // A file that did not come whole is not passed over as one that cannot be uploaded: it
  // fails, and its tag is reported.
  ReceivedFile file;
  if (!file.Fetch(*link_, name)) return FCI_FAILED;
  if (upload_text::IsErrorAnswer(file.First(), file.Last())) return FCI_FAILED;
  if (!file.AsListed() || !IsWholeResultFile(file.First(), file.Last(), name)) return FCI_FAILED;
  if (ReadRecordType(file.First(), file.Last(), record_type) != ValueFound) return FCI_FAILED;
  if (*record_type >= 2) return FCI_ERR_TESTTYPE;
  const tagFCISTATUS status = ReadTagStrings(file.First(), file.Last(), procedure, *record_type, location, device_tag,
                                             device_serial, technician, temperature_std, comm_def, as_found, as_left);
  if (status != FCI_OK) return status;
  return ReadResultPoints(file.First(), file.Last(), *record_type, as_found);
}

tagFCISTATUS CResultReader::ReadTagStrings(const char* first, const char* last, const char* procedure_name,
                                           std::int32_t record_type, LPWSTR* location, LPWSTR* device_tag,
                                           LPWSTR* device_serial, LPWSTR* technician, std::int32_t* temperature_std,
                                           tagFCICOMMDEF* comm_def, tagFCIRESULT* as_found, tagFCIRESULT* as_left) {
  if (first == nullptr || last == nullptr || procedure_name == nullptr || location == nullptr ||
      device_tag == nullptr || device_serial == nullptr || technician == nullptr || temperature_std == nullptr ||
      comm_def == nullptr || as_found == nullptr || as_left == nullptr) {
    return FCI_FAILED;
  }
  char file_name[kFileNameSize] = {};
  if (ReadFileName(first, last, file_name) != ValueFound) return FCI_FAILED;
  ToTaskMemWide(location, file_name);
  ToTaskMemWide(device_tag, file_name);
  *temperature_std = 2;
  char serial[kDeviceSerialSize] = {};
  if (ReadDeviceSerial(first, last, serial) == ValueFound) ToTaskMemWide(device_serial, serial);
  char technician_name[kTechnicianSize] = {};
  if (ReadTechnician(first, last, technician_name) == ValueFound) ToTaskMemWide(technician, technician_name);
  if (record_type != 0 && record_type != 1) return FCI_FAILED;
  as_found->ResultType = FCI_TYPE_PROPORTIONAL;
  as_left->ResultType = FCI_TYPE_PROPORTIONAL;
  return ReadResultHeader(first, last, procedure_name, record_type, as_found, as_left);
}

tagFCISTATUS CResultReader::UploadAsLeft(const char* as_found_name, std::int32_t record_type, tagFCIRESULT* as_left) {
  if (link_ == nullptr || as_found_name == nullptr || as_left == nullptr) return FCI_FAILED;
  char name[kDerivedNameSize];
  AsLeftNameOf(as_found_name, name);
  DirectoryPosition position = nullptr;
  const bool listed = link_->FindEntry(name, &position);
  // Not listed: there is none, unless the listing's entry for it came spoiled. Then the file
  // is asked for all the same, and the instrument says whether it has it.
  if (!listed && !ListsAnAsLeftFileAlone(*link_)) return FCI_OK;
  link_->MarkTaken(position, 1);
  ReceivedFile file;
  if (!file.Fetch(*link_, name)) return FCI_COMM_ERROR;
  if (upload_text::IsErrorAnswer(file.First(), file.Last())) return listed ? FCI_FAILED : FCI_OK;
  // Not received whole: the as-found record stands, the as-left one does not.
  if (!file.AsListed() || !upload_text::EndsWithLineEnd(file.First(), file.Last())) return FCI_COMM_ERROR;
  if (!IsWholeResultFile(file.First(), file.Last(), name)) return FCI_FAILED;  // another file's text
  if (const tagFCISTATUS header = ReadAsLeftHeader(file.First(), file.Last(), as_left); header != FCI_OK) {
    return header;
  }
  // The as-left rows are laid out as the as-found file says; its own record type is not read.
  return ReadResultPoints(file.First(), file.Last(), record_type, as_left);
}
