// The simulated instrument on a serial line: bytes in, bytes out, on the process clock.
// With pacing the line is a cable at its line rate (LineRate, 9600 8N1 unless told: one
// character every 1.04 ms) in both directions: a byte the host writes reaches the instrument
// one character time after it was written and after the byte before it, and a reply byte
// reaches the host one character time after the one before it, the first after the
// instrument's reaction time from the end of the command. The instrument takes each byte
// when it has arrived, so what a command does happens then. The same engine serves the
// in-process loop device (platform::AttachLoopPeer) and the pty of the hvcsim program.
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
#include "sim/line_rate.h"

namespace sim {

class Engine final : public platform::LoopPeer {
 public:
  explicit Engine(InstrumentConfig config = {}, std::shared_ptr<MemoryStore> store = nullptr);

  void Receive(const std::uint8_t* data, std::size_t count) override;
  // The same for bytes written no later than `written_us` on the process clock, in
  // microseconds, for a transport that knows the moment only to within a millisecond.
  void Receive(const std::uint8_t* data, std::size_t count, std::uint64_t written_us);
  void Collect(std::vector<std::uint8_t>& out) override;
  // In whole milliseconds, rounded up, for the loop device of the process clock.
  std::optional<std::uint64_t> NextArrival() override;
  // The same in microseconds, for a transport that can wait that finely (the pty).
  std::optional<std::uint64_t> NextArrivalUs();

  // The instrument behind the line, for a test to set up or inspect. Not to be used while
  // another thread talks to the engine.
  Instrument& instrument() { return instrument_; }
  bool unplugged();

  // The rate of the line from now on, as the host set its side (the pty's settings).
  void SetLineRate(const LineRate& rate);

  // What the line has carried so far: the part of every exchange no host can make shorter.
  struct Traffic {
    std::uint64_t bytes_in = 0;     // from the host, as they reached the instrument
    std::uint64_t bytes_out = 0;    // to the host, as scheduled
    std::uint64_t reaction_ms = 0;  // the instrument's reaction times before its replies
  };
  Traffic traffic();

 private:
  // Lets the instrument take every host byte that has reached it by now; mutex_ held.
  void TakeArrived(std::uint64_t now_us);
  void Take(std::uint8_t byte, std::uint64_t at_us);
  void Schedule(const Reply& reply, std::uint64_t from_us);
  // When the next byte arrives at the host, in microseconds, from the replies or the chatter;
  // mutex_ held.
  std::optional<std::uint64_t> NextByteAtUs() const;

  struct Scheduled {
    std::uint64_t at_us;
    std::uint8_t byte;
  };

  struct Incoming {
    std::uint64_t at_us;  // when it reaches the instrument
    std::uint8_t byte;
  };

  std::mutex mutex_;
  Instrument instrument_;
  CommandAssembler assembler_;
  LineRate rate_;
  std::deque<Incoming> input_;
  std::uint64_t input_free_us_ = 0;  // when the last host byte written reaches the instrument, in microseconds
  std::deque<Scheduled> output_;
  std::uint64_t line_free_us_ = 0;              // when the last scheduled byte has left, in microseconds
  std::optional<std::uint64_t> chatter_at_us_;  // the next byte of the chatter fault, once it has begun
  std::uint64_t sent_ = 0;                      // bytes scheduled so far, for the unplug fault
  std::uint64_t received_ = 0;                  // bytes taken so far, for the line noise fault
  Traffic traffic_;
  bool unplugged_ = false;
  std::mt19937_64 noise_;
};

// For tests of the driver: an instrument with `files` (name, bytes) already in its memory,
// attached to `port_name` ("COM1") so that opening that port talks to it.
std::shared_ptr<Engine> AttachSimulator(const std::string& port_name, InstrumentConfig config = {},
                                        const std::vector<std::pair<std::string, std::string>>& files = {});

}  // namespace sim
