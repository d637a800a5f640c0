// The instrument's end of the loop device in a fuzz target: every command line the driver
// writes is answered with whatever bytes the target chooses for it, delivered at once or a
// few at a time on the process clock, so slow and broken-up answers are tried as well.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/loop_device.h"

namespace fuzz {

class AnswerPeer final : public platform::LoopPeer {
 public:
  // The answer to one command line (with its carriage return); none: silence.
  using Responder = std::function<std::optional<std::string>(std::string_view line)>;

  // `chunk` bytes of an answer arrive every `step_ms`, the first ones at once; a chunk of 0
  // delivers the whole answer at once.
  AnswerPeer(Responder responder, std::size_t chunk, std::uint32_t step_ms);

  void Receive(const std::uint8_t* data, std::size_t count) override;
  void Collect(std::vector<std::uint8_t>& out) override;
  std::optional<std::uint64_t> NextArrival() override;

 private:
  struct Scheduled {
    std::uint64_t at_ms;
    std::uint8_t byte;
  };

  Responder responder_;
  std::size_t chunk_;
  std::uint32_t step_ms_;
  std::string line_;
  std::deque<Scheduled> output_;
};

// Cuts `data` at every `marker` byte: "a<m>b" gives "a" and "b", no marker the whole input.
std::vector<std::string> SplitAt(const std::uint8_t* data, std::size_t size, char marker);

}  // namespace fuzz
