/*
 * Collects bytes into a command line and hands it over at its closing carriage return. Push keeps
 * the partial line and its flags between calls, and asks IsProcedureLine about the text so far.
 */
#include "sim/command_assembler.h"

namespace sim {

bool CommandAssembler::IsProcedureLine() const {
  if (text_.starts_with("#MD=")) return true;
  // The size check also keeps position 5 inside the text, beyond which compare would throw.
  return text_.size() >= 8 && text_[0] == '*' && text_.compare(5, 3, "MD=") == 0;
}

std::optional<CommandAssembler::Line> CommandAssembler::Push(std::uint8_t byte, std::uint64_t now_ms, bool& abandoned) {
  abandoned = false;
  if (started_ && now_ms - last_byte_ms_ > kLineTimeoutMs) {
    abandoned = true;
    text_.clear();
    overrun_ = in_quotes_ = started_ = false;
  }
  last_byte_ms_ = now_ms;
  const char c = static_cast<char>(byte);
  if (!started_) {
    if (c == '\r' || c == '\n' || c == '\0') return std::nullopt;  // blank lines and stray line ends
    started_ = true;
  }
  if (c == '\r' && !in_quotes_) {
    Line line{std::move(text_), overrun_};
    text_.clear();
    overrun_ = in_quotes_ = started_ = false;
    return line;
  }
  // Tested before the quote is stored, so MD= must already stand in text_.
  if (c == '"' && IsProcedureLine()) in_quotes_ = !in_quotes_;
  const std::size_t limit = IsProcedureLine() ? kMaxProcedure : kMaxCommand;
  if (text_.size() < limit) {
    text_ += c;
  } else {
    overrun_ = true;
  }
  return std::nullopt;
}

}  // namespace sim
