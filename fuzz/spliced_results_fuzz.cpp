// Result files and their listing spoiled on the line. The instrument holds a procedure X, its
// as-found file X.1 and, when given, its as-left file X.2, and lists them with their sizes; one
// of the four answers (the listing, X.1, X.2 or X) reaches the driver cut and spliced: the
// bytes from a first place on are joined to those from a second one, which loses the bytes
// between them, or, with the second place before the first, sends them twice. Input: byte 0
// chooses the answer spoiled (bits 0-1) and the pacing (bit 2: paced by the replies); bytes
// 1-2 and 3-4 are the two places (little-endian, taken modulo the answer's length plus one);
// then the as-found file, 0x1E, the as-left file, 0x1E, the procedure.
//
// The upload walks the memory to its end. A tag handed out as whole must have been read from
// files that arrived exactly as the instrument holds them, its as-left file among them when
// there is one: a file that lost or gained bytes, or the as-left file left out, is never taken
// as whole. Nothing handed out may be left behind.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/answer_peer.h"
#include "link/instrument_link.h"
#include "link/serial_port.h"
#include "platform/clock.h"
#include "platform/loop_device.h"
#include "platform/task_memory.h"
#include "settings/driver_settings.h"
#include "upload/result_reader.h"

namespace {

constexpr char kMarker = '\x1E';
constexpr std::size_t kLongestText = 4096;  // longer texts teach nothing more and only slow the run

class Reader final : public CResultReader {
 public:
  using CResultReader::CResultReader;
};

enum Answer : std::uint8_t { Listing = 0, AsFound = 1, AsLeft = 2, Procedure = 3 };

// The text from `first` on joined to the text from `second` on.
std::string Spliced(const std::string& text, std::size_t first, std::size_t second) {
  first %= text.size() + 1;
  second %= text.size() + 1;
  return text.substr(0, first) + text.substr(second);
}

std::string ListingOf(const std::vector<std::pair<std::string, std::string>>& files) {
  std::string listing = "ML=" + std::to_string(files.size()) + "\r\n";
  for (const auto& [name, bytes] : files) {
    const char* kind = name.ends_with(".1") ? "ASFOUND" : name.ends_with(".2") ? "ASLEFT" : "PROC";
    listing += name + "\t" + std::to_string(bytes.size()) + "\t" + kind + "\t15/03/2024 09:30\r\n";
  }
  return listing + "\r\n";
}

tagFCIRESULT ProportionalRecord() {
  tagFCIRESULT result;
  std::memset(&result, 0, sizeof result);
  result.ResultType = FCI_TYPE_PROPORTIONAL;
  return result;
}

void ReleaseSensorSerial(tagFCIRESULT& result) {
  if (result.ResultType != FCI_TYPE_PROPORTIONAL) return;
  CoTaskMemFree(result.Results.szwAuxEquipSerialNum);
  result.Results.szwAuxEquipSerialNum = nullptr;
}

// What the instrument sent for one upload call.
struct Sent {
  bool spoiled_file = false;  // a file reached the driver other than the instrument holds it
  bool as_left = false;       // X.2 was asked for
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const auto spoiled = static_cast<Answer>(data[0] & 3);
  const bool reply_driven = (data[0] & 4) != 0;
  const std::size_t first = data[1] | (std::size_t{data[2]} << 8);
  const std::size_t second = data[3] | (std::size_t{data[4]} << 8);
  std::vector<std::string> pieces = fuzz::SplitAt(data + 5, size - 5, kMarker);
  pieces.resize(3);
  for (std::string& piece : pieces) piece.resize(std::min(piece.size(), kLongestText));
  const std::string& as_found = pieces[0];
  const std::string& as_left = pieces[1];
  const std::string& procedure = pieces[2];
  if (as_found.empty()) return 0;

  std::vector<std::pair<std::string, std::string>> files;
  if (!procedure.empty()) files.emplace_back("X", procedure);
  files.emplace_back("X.1", as_found);
  if (!as_left.empty()) files.emplace_back("X.2", as_left);
  const std::string listing = ListingOf(files);

  Sent sent;
  auto answer = [&](Answer which, const std::string& text) {
    if (which != spoiled) return text;
    std::string spliced = Spliced(text, first, second);
    if (which != Listing && spliced != text) sent.spoiled_file = true;
    return spliced;
  };
  auto responder = [&](std::string_view line) -> std::optional<std::string> {
    if (line == "#ML?\r") return answer(Listing, listing);
    if (line == "#MU=X.1\r") return answer(AsFound, as_found);
    if (line == "#MU=X.2\r") {
      sent.as_left = true;
      return as_left.empty() ? std::string("!RE=20\r\n") : answer(AsLeft, as_left);
    }
    if (line == "#MU=X\r") return procedure.empty() ? std::string("!RE=20\r\n") : answer(Procedure, procedure);
    if (line.starts_with("#MU=")) return std::string("!RE=20\r\n");
    return std::string("RE=0\r\n");
  };

  const long allocations = platform::OutstandingTaskAllocations();
  {
    platform::ScopedVirtualClock clock;
    platform::AttachLoopPeer("COM1", std::make_shared<fuzz::AnswerPeer>(responder, 0, 0));
    TheDriverSettings().Retries = 1;
    TheDriverSettings().ReplyDriven = reply_driven ? 1 : 0;
    if (TheSerialPort().OpenPort(1, "9600,N,8,1", 1, 1000)) {
      CInstrumentLink link;
      Reader reader(&link);
      if (reader.BeginUpload() == FCI_OK) {
        for (int call = 0; call < 4; ++call) {
          sent = Sent{};
          LPWSTR location = nullptr, device_tag = nullptr, device_serial = nullptr, technician = nullptr;
          std::int32_t temperature_std = 0;
          tagFCICOMMDEF comm_def;
          std::memset(&comm_def, 0, sizeof comm_def);
          tagFCIRESULT found = ProportionalRecord();
          tagFCIRESULT left = ProportionalRecord();
          const tagFCISTATUS status = reader.UploadNext(&location, &device_tag, &device_serial, &technician,
                                                        &temperature_std, &comm_def, &found, &left);
          for (LPWSTR text : {location, device_tag, device_serial, technician}) CoTaskMemFree(text);
          ReleaseSensorSerial(found);
          ReleaseSensorSerial(left);
          if (status == FCI_END_OF_UPLOAD) break;
          // Whole only from whole files, the as-left one among them when the memory holds one.
          if (status == FCI_OK && (sent.spoiled_file || (!as_left.empty() && !sent.as_left))) __builtin_trap();
        }
      }
    }
    TheSerialPort().ClosePort();
    platform::DetachAllLoopPeers();
    TheDriverSettings().ReplyDriven = 0;
  }
  if (platform::OutstandingTaskAllocations() != allocations) __builtin_trap();  // a string was left behind
  return 0;
}
