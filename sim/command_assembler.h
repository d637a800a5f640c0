// Cuts the bytes a host sends into command lines, as the instrument's input buffer does.
// A line ends with a carriage return, except inside the quoted procedure of an MD= command,
// whose own lines end with carriage returns too: there the line ends at the first carriage
// return after the closing quotation mark.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sim {

class CommandAssembler {
 public:
  static constexpr std::size_t kMaxCommand = 128;        // bytes of an ordinary command line
  static constexpr std::size_t kMaxProcedure = 16384;    // bytes of an MD= line
  static constexpr std::uint64_t kLineTimeoutMs = 2000;  // a pause that abandons a half line

  struct Line {
    std::string text;      // without the final CR; cut at the buffer size when overrun
    bool overrun = false;  // the line did not fit
  };

  // Feeds one byte arriving at now_ms. Returns the line this byte completed, if any.
  // `abandoned` is set when a half line was dropped because its sender paused too long.
  std::optional<Line> Push(std::uint8_t byte, std::uint64_t now_ms, bool& abandoned);

 private:
  bool IsProcedureLine() const;

  std::string text_;
  bool overrun_ = false;
  bool in_quotes_ = false;
  bool started_ = false;
  std::uint64_t last_byte_ms_ = 0;
};

}  // namespace sim
