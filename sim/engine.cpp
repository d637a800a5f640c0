/*
 * Carries bytes between a host and the simulated instrument on a timeline in microseconds.
 * Received bytes wait in input_ until their arrival time, then go through the assembler to the
 * instrument, whose reply is spread over output_ for Collect to hand out when due. No thread runs
 * here: time moves on only when the host side calls in, and each such call first takes the input
 * that has arrived. The calls that touch the queues hold mutex_, and the private helpers rely on
 * that.
 */
#include "sim/engine.h"

#include <algorithm>

#include "platform/clock.h"

namespace sim {
namespace {

constexpr std::uint8_t kChatterByte = '.';

// Microseconds to whole milliseconds of the process clock, rounded up so that no byte comes early.
std::uint64_t UpToMs(std::uint64_t us) { return (us + 999) / 1000; }
std::optional<std::uint64_t> UpToMs(std::optional<std::uint64_t> us) {
  if (!us) return std::nullopt;
  return UpToMs(*us);
}

}  // namespace

// noise_ is seeded from the configuration inside instrument_, because config has been moved from
// by then. This needs instrument_ to stay declared before noise_.
Engine::Engine(InstrumentConfig config, std::shared_ptr<MemoryStore> store)
    : instrument_(std::move(config), std::move(store)), noise_(instrument_.config().seed) {}

bool Engine::unplugged() {
  std::lock_guard lock(mutex_);
  return unplugged_;
}

void Engine::SetLineRate(const LineRate& rate) {
  std::lock_guard lock(mutex_);
  // Bytes already queued keep the times they were given; the new rate counts from the next burst
  // or reply.
  rate_ = rate;
}

void Engine::Receive(const std::uint8_t* data, std::size_t count) { Receive(data, count, platform::now_us()); }

void Engine::Receive(const std::uint8_t* data, std::size_t count, std::uint64_t written_us) {
  std::lock_guard lock(mutex_);
  const FaultPlan& faults = instrument_.config().faults;
  // Checked here as well as in Schedule, so that a limit of 0 cuts the line before the first byte
  // is taken.
  if (faults.unplug_after && sent_ >= *faults.unplug_after) unplugged_ = true;
  if (data == nullptr || faults.silent || unplugged_) return;
  const std::uint64_t now = platform::now_us();
  TakeArrived(now);
  if (!instrument_.config().pacing) {
    for (std::size_t i = 0; i < count; ++i) Take(data[i], written_us);
    return;
  }
  // Behind whatever is still on its way: each byte one character time after the later of
  // its write and the byte before it.
  const std::uint64_t start_us = std::max(written_us, input_free_us_);
  for (std::size_t i = 0; i < count; ++i) input_.push_back({start_us + rate_.DurationUs(i + 1), data[i]});
  if (count > 0) input_free_us_ = input_.back().at_us;
  TakeArrived(now);
}

void Engine::TakeArrived(std::uint64_t now_us) {
  // Each byte is taken at its own arrival time, not at now_us, so a host that polls late does not
  // push the replies back.
  while (!input_.empty() && input_.front().at_us <= now_us) {
    const Incoming incoming = input_.front();
    input_.pop_front();
    Take(incoming.byte, incoming.at_us);
  }
}

void Engine::Take(std::uint8_t byte, std::uint64_t at_us) {
  if (unplugged_) return;  // pulled out while the byte was on its way
  const FaultPlan& faults = instrument_.config().faults;
  ++traffic_.bytes_in;
  // The count advances only while the fault is set. With N = 3 the 3rd, 6th and 9th bytes are
  // changed.
  if (faults.line_noise && ++received_ % *faults.line_noise == 0) byte ^= 0x80;
  bool abandoned = false;
  std::optional<CommandAssembler::Line> line = assembler_.Push(byte, UpToMs(at_us), abandoned);
  if (abandoned) instrument_.RaiseError(errors::kBadArgument);
  if (!line) return;
  if (std::optional<Reply> reply = instrument_.Handle(line->text, line->overrun)) Schedule(*reply, at_us);
}

void Engine::Schedule(const Reply& reply, std::uint64_t from_us) {
  const FaultPlan& faults = instrument_.config().faults;
  std::string bytes;
  if (!reply.line.empty()) {
    // The remainder is 0 to 0x7E, which gives bytes from 0x80 to 0xFE.
    for (std::size_t i = 0; i < faults.garbage; ++i) bytes += static_cast<char>(0x80 + noise_() % 0x7F);
    bytes += reply.line;
  }
  for (char c : reply.transfer) bytes += (faults.nul_in_transfer && c == ' ') ? '\0' : c;

  traffic_.bytes_out += bytes.size();
  traffic_.reaction_ms += reply.delay_ms;
  // A reply waits for its reaction time and for the previous reply to leave the line. If a command
  // ends at 10000 us with a delay of 5 ms and the line is busy until 18000 us, the reply starts at
  // 18000, not 15000.
  const std::uint64_t start_us = std::max(from_us + std::uint64_t{reply.delay_ms} * 1000, line_free_us_);
  std::uint64_t at_us = start_us;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (unplugged_) break;
    if (instrument_.config().pacing) at_us = start_us + rate_.DurationUs(i + 1);
    output_.push_back({at_us, static_cast<std::uint8_t>(bytes[i])});
    // Counts bytes as they are scheduled. Those already in output_ are still delivered at their
    // times; the rest of this reply is dropped.
    if (faults.unplug_after && ++sent_ >= *faults.unplug_after) unplugged_ = true;
  }
  line_free_us_ = at_us;
  // The chatter fault begins after the first transfer and then never stops.
  if (faults.chatter_ms && !reply.transfer.empty() && !chatter_at_us_) {
    chatter_at_us_ = (UpToMs(line_free_us_) + *faults.chatter_ms) * 1000;
  }
}

std::optional<std::uint64_t> Engine::NextByteAtUs() const {
  std::optional<std::uint64_t> next = chatter_at_us_;
  // Pulling the cable ends the chatter, but replies already queued stay due.
  if (unplugged_) next.reset();
  // On a tie the reply byte goes before the chatter byte; Collect relies on this when it compares
  // the front of output_ with the returned time.
  if (!output_.empty() && (!next || output_.front().at_us <= *next)) next = output_.front().at_us;
  return next;
}

Engine::Traffic Engine::traffic() {
  std::lock_guard lock(mutex_);
  return traffic_;
}

void Engine::Collect(std::vector<std::uint8_t>& out) {
  std::lock_guard lock(mutex_);
  const std::uint64_t now = platform::now_us();
  // Must come before the loop, so that a command which has just arrived can have its reply
  // collected in the same call.
  TakeArrived(now);
  for (;;) {
    const std::optional<std::uint64_t> next = NextByteAtUs();
    if (!next || *next > now) break;
    if (!output_.empty() && output_.front().at_us == *next) {
      out.push_back(output_.front().byte);
      output_.pop_front();
    } else {
      out.push_back(kChatterByte);
      *chatter_at_us_ += std::uint64_t{instrument_.config().faults.chatter_ms.value_or(1)} * 1000;
    }
  }
}

// A host byte still on its way counts too: once it has arrived, its command may be answered.
std::optional<std::uint64_t> Engine::NextArrival() { return UpToMs(NextArrivalUs()); }

std::optional<std::uint64_t> Engine::NextArrivalUs() {
  std::lock_guard lock(mutex_);
  TakeArrived(platform::now_us());
  std::optional<std::uint64_t> next = NextByteAtUs();
  if (!input_.empty() && (!next || input_.front().at_us < *next)) next = input_.front().at_us;
  return next;
}

std::shared_ptr<Engine> AttachSimulator(const std::string& port_name, InstrumentConfig config,
                                        const std::vector<std::pair<std::string, std::string>>& files) {
  auto engine = std::make_shared<Engine>(std::move(config));
  // The memory is filled before the engine is attached, so a host opening the port finds the files
  // there.
  for (const auto& [name, bytes] : files) engine->instrument().store().Write(name, bytes, engine->instrument().Now());
  platform::AttachLoopPeer(port_name, engine);
  return engine;
}

}  // namespace sim
