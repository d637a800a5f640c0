#include "sim/engine.h"

#include <algorithm>

#include "platform/clock.h"

namespace sim {
namespace {

// One byte is 10 bit times (start, 8 data, stop) at 9600 baud: 3125/3 microseconds.
std::uint64_t PacedOffsetUs(std::uint64_t index) { return (index + 1) * 3125 / 3; }

constexpr std::uint8_t kChatterByte = '.';

}  // namespace

Engine::Engine(InstrumentConfig config, std::shared_ptr<MemoryStore> store)
    : instrument_(std::move(config), std::move(store)), noise_(instrument_.config().seed) {}

bool Engine::unplugged() {
  std::lock_guard lock(mutex_);
  return unplugged_;
}

void Engine::Receive(const std::uint8_t* data, std::size_t count) {
  std::lock_guard lock(mutex_);
  const FaultPlan& faults = instrument_.config().faults;
  if (faults.unplug_after && sent_ >= *faults.unplug_after) unplugged_ = true;
  if (data == nullptr || faults.silent || unplugged_) return;
  const std::uint64_t now = platform::now_ms();
  traffic_.bytes_in += count;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t byte = data[i];
    if (faults.line_noise && ++received_ % *faults.line_noise == 0) byte ^= 0x80;
    bool abandoned = false;
    std::optional<CommandAssembler::Line> line = assembler_.Push(byte, now, abandoned);
    if (abandoned) instrument_.RaiseError(errors::kBadArgument);
    if (!line) continue;
    if (std::optional<Reply> reply = instrument_.Handle(line->text, line->overrun)) Schedule(*reply, now);
  }
}

void Engine::Schedule(const Reply& reply, std::uint64_t now_ms) {
  const FaultPlan& faults = instrument_.config().faults;
  std::string bytes;
  if (!reply.line.empty()) {
    for (std::size_t i = 0; i < faults.garbage; ++i) bytes += static_cast<char>(0x80 + noise_() % 0x7F);
    bytes += reply.line;
  }
  for (char c : reply.transfer) bytes += (faults.nul_in_transfer && c == ' ') ? '\0' : c;

  traffic_.bytes_out += bytes.size();
  traffic_.reaction_ms += reply.delay_ms;
  const std::uint64_t start_us = std::max((now_ms + reply.delay_ms) * 1000, line_free_us_);
  std::uint64_t at_us = start_us;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (unplugged_) break;
    if (instrument_.config().pacing) at_us = start_us + PacedOffsetUs(i);
    output_.push_back({(at_us + 999) / 1000, static_cast<std::uint8_t>(bytes[i])});
    if (faults.unplug_after && ++sent_ >= *faults.unplug_after) unplugged_ = true;
  }
  line_free_us_ = at_us;
  // The chatter fault begins after the first transfer and then never stops.
  if (faults.chatter_ms && !reply.transfer.empty() && !chatter_at_ms_) {
    chatter_at_ms_ = (line_free_us_ + 999) / 1000 + *faults.chatter_ms;
  }
}

std::optional<std::uint64_t> Engine::NextByteAt() const {
  std::optional<std::uint64_t> next = chatter_at_ms_;
  if (unplugged_) next.reset();
  if (!output_.empty() && (!next || output_.front().at_ms <= *next)) next = output_.front().at_ms;
  return next;
}

Engine::Traffic Engine::traffic() {
  std::lock_guard lock(mutex_);
  return traffic_;
}

void Engine::Collect(std::vector<std::uint8_t>& out) {
  std::lock_guard lock(mutex_);
  const std::uint64_t now = platform::now_ms();
  for (;;) {
    const std::optional<std::uint64_t> next = NextByteAt();
    if (!next || *next > now) break;
    if (!output_.empty() && output_.front().at_ms == *next) {
      out.push_back(output_.front().byte);
      output_.pop_front();
    } else {
      out.push_back(kChatterByte);
      *chatter_at_ms_ += instrument_.config().faults.chatter_ms.value_or(1);
    }
  }
}

std::optional<std::uint64_t> Engine::NextArrival() {
  std::lock_guard lock(mutex_);
  return NextByteAt();
}

std::shared_ptr<Engine> AttachSimulator(const std::string& port_name, InstrumentConfig config,
                                        const std::vector<std::pair<std::string, std::string>>& files) {
  auto engine = std::make_shared<Engine>(std::move(config));
  for (const auto& [name, bytes] : files) engine->instrument().store().Write(name, bytes, engine->instrument().Now());
  platform::AttachLoopPeer(port_name, engine);
  return engine;
}

}  // namespace sim
