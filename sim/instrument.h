// The simulated calibrator itself: its identity, modes, error register and memory, and what
// it does with one complete command line. Bytes and timing are the Engine's (engine.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/calendar.h"
#include "sim/faults.h"
#include "sim/memory_store.h"

namespace sim {

// Bits of the error register. Several may be set; RE? reads and clears them all.
namespace errors {
constexpr std::uint32_t kUnknownCommand = 0x0001;
constexpr std::uint32_t kBadArgument = 0x0002;  // malformed line, unknown value, line timed out
constexpr std::uint32_t kChecksum = 0x0004;     // missing or wrong checksum in checksum mode
constexpr std::uint32_t kOverrun = 0x0008;      // line longer than the input buffer
constexpr std::uint32_t kLocalMode = 0x0010;    // memory command while in local mode
constexpr std::uint32_t kNoSuchFile = 0x0020;
constexpr std::uint32_t kBadProcedure = 0x0040;
constexpr std::uint32_t kBadName = 0x0080;     // procedure name unusable for result files
constexpr std::uint32_t kMemoryFull = 0x0400;  // no room for the procedure's bytes
constexpr std::uint32_t kNoFileSlot = 0x0800;  // file table full
}  // namespace errors

struct InstrumentConfig {
  std::string model = "HVC740";
  std::string firmware = "V2.30";
  std::string serial = "74012345";
  std::string battery = "7.21";
  std::size_t capacity = 131072;  // bytes of file memory
  std::size_t max_files = 64;
  bool remote = false;                         // mode at power-on; a real one starts local
  bool pacing = true;                          // both directions at the line rate (Engine)
  std::int64_t clock_unix_ms = 1710495000000;  // the instrument's clock at power-on: 15/03/2024 09:30
  std::uint64_t seed = 1;                      // line noise of the garbage fault
  FaultPlan faults;
};

struct Reply {
  std::uint32_t delay_ms = 0;  // from the end of the command to the first byte
  std::string line;            // a reply line with CR LF, framed for the checksum mode
  std::string transfer;        // bytes that follow the line: a listing or a file
};

class Instrument {
 public:
  // Without a store the instrument keeps its files in memory.
  explicit Instrument(InstrumentConfig config, std::shared_ptr<MemoryStore> store = nullptr);

  // Carries out one command line (without its final CR). `overrun` says the line did not
  // fit the input buffer and was cut. No reply: the command is answered with silence.
  std::optional<Reply> Handle(std::string_view line, bool overrun);

  // Raises error bits from outside a command (a line that timed out).
  void RaiseError(std::uint32_t code) { register_ |= code; }

  const InstrumentConfig& config() const { return config_; }
  bool remote() const { return remote_; }
  bool checksum_mode() const { return checksum_mode_; }
  std::uint32_t error_register() const { return register_; }
  MemoryStore& store() { return *store_; }
  Stamp Now() const;

 private:
  std::optional<Reply> Dispatch(std::string_view body);
  // Spoils the reply to `command` as the faults' spoiled answers say, each once.
  void SpoilOnTheWay(std::string_view command, Reply& reply);
  Reply Ack(std::uint32_t code, std::uint32_t delay_ms);
  std::string Frame(std::string_view text) const;

  Reply ErrorRegister();
  Reply Identity();
  Reply MemoryUsed();
  Reply Listing();
  Reply Upload(std::string_view name);
  Reply Store(std::string_view text);
  Reply Erase();

  InstrumentConfig config_;
  std::shared_ptr<MemoryStore> store_;
  std::uint64_t start_ms_;
  bool remote_;
  bool checksum_mode_ = false;
  bool auto_send_ = true;  // FA: unsolicited readings; only remembered
  std::uint32_t register_ = 0;
  std::vector<bool> answer_spoiled_;  // which of the faults' spoiled answers have gone out
};

}  // namespace sim
