// Whatever the instrument answers: the input is a list of answers, one for each command line
// the link writes, while the link runs its queries, reads the memory directory and collects
// a file. Nothing the line delivers may take the link outside its buffers.
//
// Input: one byte choosing the operations (bits below), one byte choosing how the answers
// trickle in, then the answers, separated by 0x1E. When the answers run out the line is silent.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "settings/driver_settings.h"
#include "fuzz/answer_peer.h"
#include "link/calibrator_identity.h"
#include "link/instrument_acceptance.h"
#include "link/instrument_link.h"
#include "link/serial_port.h"
#include "platform/bulk_block.h"
#include "platform/clock.h"
#include "platform/loop_device.h"

namespace {

enum Operation : std::uint8_t {
  kChecksumMode = 0x01,  // first of all, so every later exchange is in checksum framing
  kErrorRegister = 0x02,
  kIdentity = 0x04,
  kValues = 0x08,
  kDirectory = 0x10,
  kFile = 0x20,
  kModes = 0x40,
  kRereadDirectory = 0x80,  // last: a second listing replaces the first
};

constexpr char kAnswerMarker = '\x1E';

// Copies of a value reply into buffers of awkward sizes.
void ExtractIntoSmallBuffers(CInstrumentLink& link) {
  for (int capacity : {1, 2, 5, 20}) {
    std::vector<char> buffer(static_cast<std::size_t>(capacity), 'x');
    static_cast<void>(link.ExtractValue(buffer.data(), capacity));
  }
}

void ReadFile(CInstrumentLink& link) {
  link.RequestFile("X.1");
  platform::BulkHandle block = nullptr;
  std::uint32_t total = 0;
  char* first = nullptr;
  char* last = nullptr;
  if (link.ReadBulkText(&block, &total, &first, &last) && first != nullptr && last != nullptr) {
    // The transfer is one terminated text: NUL bytes from the line have become spaces.
    if (std::strlen(first) != total || first + total - 1 != last) __builtin_trap();
  }
  if (block != nullptr) {
    platform::BulkUnlock(block);
    platform::BulkFree(block);
  }
}

void WalkDirectory(CInstrumentLink& link) {
  static_cast<void>(link.ReadDirectory());
  link.CountProcedures();
  link.CountResults();
  std::vector<std::string> names;
  for (const auto& entry : link.Directory()) {
    // The fields are terminated texts within their arrays.
    if (std::memchr(entry->name, '\0', sizeof entry->name) == nullptr) __builtin_trap();
    names.emplace_back(entry->name);
  }
  for (const std::string& name : names) {
    DirectoryPosition position = nullptr;
    if (!link.FindEntry(name.c_str(), &position) || position == nullptr) __builtin_trap();
  }
  DirectoryPosition position = nullptr;
  while (link.NextUntakenResult(&position) != nullptr) link.MarkTaken(position, 1);
}

void RunOperations(CInstrumentLink& link, std::uint8_t operations) {
  if (operations & kChecksumMode) static_cast<void>(link.SetChecksumMode(true));
  if (operations & kErrorRegister) {
    std::uint32_t code = 0;
    static_cast<void>(link.Query("RE?", 100, &code));
    static_cast<void>(link.ParseErrorReply(&code));
    ExtractIntoSmallBuffers(link);
  }
  if (operations & kIdentity) {
    char model[3] = {};
    char version[CalibratorIdentity::kFieldSize] = {};
    static_cast<void>(link.QueryModelAndVersion(model, sizeof model, version, sizeof version));
    CalibratorIdentity identity;
    if (link.Identify(&identity) == LinkOk) {
      static_cast<void>(IsAcceptedModel(identity));
      static_cast<void>(IsBelowMinimumRevision(identity.firmware_version));
    }
  }
  if (operations & kValues) {
    char buffer[CalibratorIdentity::kFieldSize];
    static_cast<void>(link.QuerySerialNumber(buffer, sizeof buffer));
    static_cast<void>(link.QueryMemoryUsed(buffer, sizeof buffer));
    static_cast<void>(link.QueryBattery(buffer, 3));
  }
  if (operations & kDirectory) WalkDirectory(link);
  if (operations & kFile) ReadFile(link);
  if (operations & kModes) {
    link.SendFaOff();
    static_cast<void>(link.EraseMemory());
    static_cast<void>(link.SetLocalMode());
  }
  if (operations & kRereadDirectory) WalkDirectory(link);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t operations = data[0];
  static constexpr std::size_t kChunks[] = {0, 1, 3, 64};
  static constexpr std::uint32_t kSteps[] = {1, 90, 300, 1200};
  const std::size_t chunk = kChunks[data[1] & 0x03];
  const std::uint32_t step_ms = kSteps[(data[1] >> 2) & 0x03];

  auto answers = std::make_shared<std::vector<std::string>>(fuzz::SplitAt(data + 2, size - 2, kAnswerMarker));
  auto next = std::make_shared<std::size_t>(0);
  auto responder = [answers, next](std::string_view) -> std::optional<std::string> {
    if (*next >= answers->size()) return std::nullopt;
    return (*answers)[(*next)++];
  };

  platform::ScopedVirtualClock clock;
  platform::AttachLoopPeer("COM1", std::make_shared<fuzz::AnswerPeer>(responder, chunk, step_ms));
  TheDriverSettings().Retries = 2;
  if (TheSerialPort().OpenPort(1, "9600,N,8,1", 2, 1000)) {
    CInstrumentLink link;
    RunOperations(link, operations);
  }
  TheSerialPort().ClosePort();
  platform::DetachAllLoopPeers();
  return 0;
}
