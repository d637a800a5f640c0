/*
 * Gathers the bytes the driver writes into lines and turns each answer into a queue of bytes
 * stamped with the time they fall due. Receive fills the queue in rising time order, and Collect
 * and NextArrival rely on that order, since they look only at its front. SplitAt stands apart and
 * cuts fuzz input into pieces.
 */
#include "fuzz/answer_peer.h"

#include <algorithm>

#include "platform/clock.h"

namespace fuzz {

AnswerPeer::AnswerPeer(Responder responder, std::size_t chunk, std::uint32_t step_ms)
    : responder_(std::move(responder)), chunk_(chunk), step_ms_(step_ms) {}

void AnswerPeer::Receive(const std::uint8_t* data, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    line_ += static_cast<char>(data[i]);
    if (data[i] != '\r') continue;
    const std::optional<std::string> answer = responder_(line_);
    line_.clear();
    if (!answer) continue;
    // An answer never overtakes the one before it, as on a real line.
    std::uint64_t start = platform::now_ms();
    if (!output_.empty()) start = std::max(start, output_.back().at_ms);
    for (std::size_t n = 0; n < answer->size(); ++n) {
      // With a chunk of 3 and a step of 90, bytes 0 to 2 get offset 0 and bytes 3 to 5 get 90; a
      // chunk of 0 must not reach the division.
      const std::uint64_t offset = chunk_ == 0 ? 0 : std::uint64_t{step_ms_} * (n / chunk_);
      output_.push_back({start + offset, static_cast<std::uint8_t>((*answer)[n])});
    }
  }
}

void AnswerPeer::Collect(std::vector<std::uint8_t>& out) {
  const std::uint64_t now = platform::now_ms();
  while (!output_.empty() && output_.front().at_ms <= now) {
    out.push_back(output_.front().byte);
    output_.pop_front();
  }
}

std::optional<std::uint64_t> AnswerPeer::NextArrival() {
  if (output_.empty()) return std::nullopt;
  return output_.front().at_ms;
}

std::vector<std::string> SplitAt(const std::uint8_t* data, std::size_t size, char marker) {
  std::vector<std::string> pieces(1);
  for (std::size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == marker) {
      pieces.emplace_back();
    } else {
      pieces.back() += c;
    }
  }
  return pieces;
}

}  // namespace fuzz
