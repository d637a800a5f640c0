// Whatever a result file holds: the input is the text of a result file and, after a 0x1E,
// the text of the procedure it was run from (the one whose TA= line gives the ranges). Every
// reader of the result reader runs over the file as it lies in memory, unterminated and
// exactly as long as the input, and then the whole upload of the file and its as-left twin
// runs through the link. No reader may look past the file's last byte, and nothing handed
// out may be left behind.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "settings/driver_settings.h"
#include "fuzz/answer_peer.h"
#include "link/directory.h"
#include "link/instrument_link.h"
#include "link/serial_port.h"
#include "platform/clock.h"
#include "platform/loop_device.h"
#include "platform/task_memory.h"
#include "upload/result_reader.h"

namespace {

constexpr char kProcedureMarker = '\x1E';

class Reader final : public CResultReader {
 public:
  using CResultReader::CResultReader;
};

void ReleaseSensorSerial(tagFCIRESULT& result) {
  if (result.ResultType != FCI_TYPE_PROPORTIONAL) return;
  CoTaskMemFree(result.Results.szwAuxEquipSerialNum);
  result.Results.szwAuxEquipSerialNum = nullptr;
}

tagFCIRESULT ProportionalRecord() {
  tagFCIRESULT result;
  std::memset(&result, 0, sizeof result);
  result.ResultType = FCI_TYPE_PROPORTIONAL;
  return result;
}

// The readers that need no instrument, over first..last.
void ReadHeaderValues(const char* first, const char* last) {
  char small[1];
  char value[10];
  for (const char* key : {"FILENAME", "RECORD TYPE", "TIME:", "X"}) {
    static_cast<void>(CResultReader::FindKeyValue(first, last, key, small, sizeof small));
    static_cast<void>(CResultReader::FindKeyValue(first, last, key, value, sizeof value));
  }
  char file_name[CResultReader::kFileNameSize];
  static_cast<void>(CResultReader::ReadFileName(first, last, file_name));
  char serial[CResultReader::kDeviceSerialSize];
  static_cast<void>(CResultReader::ReadDeviceSerial(first, last, serial));
  char technician[CResultReader::kTechnicianSize];
  static_cast<void>(CResultReader::ReadTechnician(first, last, technician));
  double temperature = 0;
  std::int32_t unit = 0;
  static_cast<void>(CResultReader::ReadAmbientTemperature(first, last, &temperature, &unit));
  SYSTEMTIME date;
  static_cast<void>(CResultReader::ReadTestDate(first, last, &date));
  char sensor[CResultReader::kSensorSerialSize];
  static_cast<void>(CResultReader::ReadSensorSerial(first, last, sensor));

  std::int32_t file_type = 0;
  const bool typed = CResultReader::ReadRecordType(first, last, &file_type) == ValueFound;
  std::vector<std::int32_t> types = {0, 1, 2, 8, 1024, -1};
  if (typed) types.push_back(file_type);
  for (std::int32_t type : types) {
    char output_unit[CResultReader::kUnitWordSize];
    char input_unit[CResultReader::kUnitWordSize];
    static_cast<void>(CResultReader::ReadColumnUnits(first, last, type, output_unit, input_unit));
    tagFCIRESULT result = ProportionalRecord();
    static_cast<void>(CResultReader::ReadResultPoints(first, last, type, &result));
  }
}

// One call of the upload walk, releasing what it handed out as a host would.
tagFCISTATUS UploadOnce(Reader& reader) {
  LPWSTR location = nullptr, device_tag = nullptr, device_serial = nullptr, technician = nullptr;
  std::int32_t temperature_std = 0;
  tagFCICOMMDEF comm_def;
  std::memset(&comm_def, 0, sizeof comm_def);
  tagFCIRESULT as_found = ProportionalRecord();
  tagFCIRESULT as_left = ProportionalRecord();
  const tagFCISTATUS status = reader.UploadNext(&location, &device_tag, &device_serial, &technician, &temperature_std,
                                                &comm_def, &as_found, &as_left);
  for (LPWSTR text : {location, device_tag, device_serial, technician}) CoTaskMemFree(text);
  ReleaseSensorSerial(as_found);
  ReleaseSensorSerial(as_left);
  return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> pieces = fuzz::SplitAt(data, size, kProcedureMarker);
  const std::string& file = pieces[0];
  const std::string procedure = pieces.size() > 1 ? pieces[1] : std::string();
  const long allocations = platform::OutstandingTaskAllocations();

  if (!file.empty()) {
    // A copy of exactly the file's bytes, so a read past its last one is caught.
    const auto text = std::make_unique<char[]>(file.size());
    std::memcpy(text.get(), file.data(), file.size());
    ReadHeaderValues(text.get(), text.get() + file.size() - 1);
  }

  // The instrument holds the file as X.1 and X.2 and its procedure as X.
  auto responder = [&](std::string_view line) -> std::optional<std::string> {
    if (line == "#MU=X\r") return procedure.empty() ? std::string("!RE=20\r\n") : procedure;
    if (line == "#MU=X.1\r" || line == "#MU=X.2\r") return file;
    return std::string("RE=0\r\n");
  };
  platform::ScopedVirtualClock clock;
  platform::AttachLoopPeer("COM1", std::make_shared<fuzz::AnswerPeer>(responder, 0, 0));
  TheDriverSettings().Retries = 1;
  if (TheSerialPort().OpenPort(1, "9600,N,8,1", 1, 1000)) {
    CInstrumentLink link;
    Reader reader(&link);
    if (!file.empty()) {
      const char* first = file.data();
      const char* last = first + file.size() - 1;
      std::int32_t type = 0;
      if (CResultReader::ReadRecordType(first, last, &type) != ValueFound) type = 0;
      tagFCIRESULT as_found = ProportionalRecord();
      tagFCIRESULT as_left = ProportionalRecord();
      static_cast<void>(reader.ReadResultHeader(first, last, "X", type, &as_found, &as_left));
      ReleaseSensorSerial(as_found);
      ReleaseSensorSerial(as_left);
    }

    for (const char* name : {"X", "X.1", "X.2"})
      static_cast<void>(link.ParseDirectoryLine((std::string(name) + "\t1\tK\tD T").c_str(), 64));
    // The walk takes X.1 once with its as-left twin; after that nothing is left to upload.
    if (UploadOnce(reader) != FCI_END_OF_UPLOAD && UploadOnce(reader) != FCI_END_OF_UPLOAD) __builtin_trap();
  }
  TheSerialPort().ClosePort();
  platform::DetachAllLoopPeers();
  if (platform::OutstandingTaskAllocations() != allocations) __builtin_trap();  // a string was left behind
  return 0;
}
