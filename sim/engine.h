// The simulated instrument on a serial line: bytes in, bytes out, on the process clock.
// It gathers command lines, lets the Instrument answer them, and gives every reply byte the
// time at which it arrives at the host: after the instrument's reaction time and, with
// pacing, one byte every 1.04 ms as at 9600 baud. The same engine serves the in-process
// loop device (platform::AttachLoopPeer) and the pty of the hvcsim program.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/loop_device.h"
#include "sim/command_assembler.h"
#include "sim/instrument.h"

namespace sim {

class Engine final : public platform::LoopPeer {
 public:
  explicit Engine(InstrumentConfig config = {}, std::shared_ptr<MemoryStore> store = nullptr);

  void Receive(const std::uint8_t* data, std::size_t count) override;
  void Collect(std::vector<std::uint8_t>& out) override;
  std::optional<std::uint64_t> NextArrival() override;

  // The instrument behind the line, for a test to set up or inspect. Not to be used while
  // another thread talks to the engine.
  Instrument& instrument() { return instrument_; }
  bool unplugged();

  // What the line has carried so far: the part of every exchange no host can make shorter.
  struct Traffic {
    std::uint64_t bytes_in = 0;     // from the host, as the instrument took them
    std::uint64_t bytes_out = 0;    // to the host, as scheduled
    std::uint64_t reaction_ms = 0;  // the instrument's reaction times before its replies
  };
  Traffic traffic();

 private:
  void Schedule(const Reply& reply, std::uint64_t now_ms);
  // When the next byte arrives at the host, from the replies or the chatter; mutex_ held.
  std::optional<std::uint64_t> NextByteAt() const;

  struct Scheduled {
    std::uint64_t at_ms;
    std::uint8_t byte;
  };

  std::mutex mutex_;
  Instrument instrument_;
  CommandAssembler assembler_;
  std::deque<Scheduled> output_;
  std::uint64_t line_free_us_ = 0;              // when the last scheduled byte has left, in microseconds
  std::optional<std::uint64_t> chatter_at_ms_;  // the next byte of the chatter fault, once it has begun
  std::uint64_t sent_ = 0;                      // bytes scheduled so far, for the unplug fault
  std::uint64_t received_ = 0;                  // bytes taken in so far, for the line noise fault
  Traffic traffic_;
  bool unplugged_ = false;
  std::mt19937_64 noise_;
};

// For tests of the driver: an instrument with `files` (name, bytes) already in its memory,
// attached to `port_name` ("COM1") so that opening that port talks to it.
std::shared_ptr<Engine> AttachSimulator(const std::string& port_name, InstrumentConfig config = {},
                                        const std::vector<std::pair<std::string, std::string>>& files = {});

}  // namespace sim
