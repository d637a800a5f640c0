// A scripted instrument on the loop device: answers given command lines with given bytes,
// sends bytes at given times, or streams for ever. Records every line it receives with the
// virtual time it arrived.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/loop_device.h"

namespace linktest {

class ScriptedPeer final : public platform::LoopPeer {
 public:
  struct Line {
    std::uint64_t at_ms;
    std::string text;  // including its carriage return
  };

  // Every time `command_line` (with its carriage return) arrives, `reply` follows after `delay_ms`.
  void Answer(const std::string& command_line, const std::string& reply, std::uint64_t delay_ms = 0);
  // Unasked bytes arriving at `at_ms` on the process clock.
  void SendAt(std::uint64_t at_ms, const std::string& bytes);
  void Send(const std::string& bytes);
  // From now on every look at the line finds `bytes_per_look` more bytes of `fill`.
  void StreamForever(char fill, std::size_t bytes_per_look);

  const std::string& Received() const { return received_; }
  const std::vector<Line>& Lines() const { return lines_; }

  void Receive(const std::uint8_t* data, std::size_t count) override;
  void Collect(std::vector<std::uint8_t>& out) override;
  std::optional<std::uint64_t> NextArrival() override;

 private:
  std::map<std::string, std::pair<std::string, std::uint64_t>> answers_;
  std::multimap<std::uint64_t, char> scheduled_;  // equal times keep their order
  std::string received_;
  std::string partial_;
  std::vector<Line> lines_;
  std::size_t stream_bytes_ = 0;
  char stream_fill_ = 0;
};

}  // namespace linktest
