// Whatever a host sends the simulated instrument: the input is the byte stream from the host,
// fed to the engine as it would arrive on the line, with pauses where the input says. The
// procedures it manages to store are then run in the field, so the texts a host can put into
// memory reach the result file writer too.
//
// Input: one byte of power-on settings (bits below), then the host's bytes. A 0x1E byte stands
// for a pause longer than the line time-out, a 0x1F byte for a short one; neither is sent.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "sim/engine.h"
#include "sim/field_run.h"
#include "sim/memory_store.h"

namespace {

enum PowerOn : std::uint8_t {
  kRemote = 0x01,
  kPacing = 0x02,
  kSmallMemory = 0x04,  // room for a few small files only
  kNoisyLine = 0x08,    // noise before replies, NUL bytes in transfers
};

constexpr std::uint8_t kLongPause = 0x1E;
constexpr std::uint8_t kShortPause = 0x1F;
constexpr std::uint32_t kLongPauseMs = 2500;
constexpr std::uint32_t kShortPauseMs = 40;

// Takes every reply byte the engine has scheduled, letting the clock run to each one.
void DrainReplies(sim::Engine& engine) {
  std::vector<std::uint8_t> out;
  while (const std::optional<std::uint64_t> next = engine.NextArrival()) {
    platform::sleep_until_ms(*next);
    engine.Collect(out);
    out.clear();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t power_on = data[0];
  platform::ScopedVirtualClock clock;
  sim::InstrumentConfig config;
  config.remote = (power_on & kRemote) != 0;
  config.pacing = (power_on & kPacing) != 0;
  if (power_on & kSmallMemory) {
    config.capacity = 600;
    config.max_files = 3;
  }
  if (power_on & kNoisyLine) {
    config.faults.garbage = 3;
    config.faults.nul_in_transfer = true;
  }
  auto store = std::make_shared<sim::InMemoryStore>();
  sim::Engine engine(config, store);

  std::size_t start = 1;
  for (std::size_t i = 1; i <= size; ++i) {
    if (i < size && data[i] != kLongPause && data[i] != kShortPause) continue;
    if (i > start) engine.Receive(data + start, i - start);
    if (i < size) platform::sleep_ms(data[i] == kLongPause ? kLongPauseMs : kShortPauseMs);
    start = i + 1;
  }
  DrainReplies(engine);

  sim::FieldRunOptions options;
  options.seed = power_on;
  sim::RunField(*store, options);
  return 0;
}
