/*
 * Plays prepared bytes to the loop device on the process clock. Receive gathers written bytes into
 * lines and, at each carriage return, looks up the line's answer and queues it through SendAt.
 * Collect hands over the queued bytes that are due, and NextArrival reports when the next ones
 * are.
 */
#include "tests/unit/link/scripted_peer.h"

#include "platform/clock.h"

namespace linktest {

void ScriptedPeer::Answer(const std::string& command_line, const std::string& reply, std::uint64_t delay_ms) {
  answers_[command_line] = {reply, delay_ms};
}

void ScriptedPeer::SendAt(std::uint64_t at_ms, const std::string& bytes) {
  for (char c : bytes) scheduled_.emplace(at_ms, c);
}

void ScriptedPeer::Send(const std::string& bytes) { SendAt(platform::now_ms(), bytes); }

void ScriptedPeer::StreamForever(char fill, std::size_t bytes_per_look) {
  stream_fill_ = fill;
  stream_bytes_ = bytes_per_look;
}

void ScriptedPeer::Receive(const std::uint8_t* data, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const char c = static_cast<char>(data[i]);
    received_ += c;
    partial_ += c;
    // A command split over several writes waits in partial_ until its carriage return arrives.
    if (c != '\r') continue;
    lines_.push_back({platform::now_ms(), partial_});
    if (auto it = answers_.find(partial_); it != answers_.end()) {
      SendAt(platform::now_ms() + it->second.second, it->second.first);
    }
    partial_.clear();
  }
}

void ScriptedPeer::Collect(std::vector<std::uint8_t>& out) {
  const std::uint64_t now = platform::now_ms();
  auto it = scheduled_.begin();
  // Bytes due exactly now are included, so an answer without delay can be collected in the same
  // virtual millisecond.
  for (; it != scheduled_.end() && it->first <= now; ++it) out.push_back(static_cast<std::uint8_t>(it->second));
  scheduled_.erase(scheduled_.begin(), it);
  out.insert(out.end(), stream_bytes_, static_cast<std::uint8_t>(stream_fill_));
}

std::optional<std::uint64_t> ScriptedPeer::NextArrival() {
  if (stream_bytes_ > 0) return platform::now_ms();
  if (scheduled_.empty()) return std::nullopt;
  return scheduled_.begin()->first;
}

}  // namespace linktest
