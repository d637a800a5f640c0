/*
 * Routes time calls through one atomic clock pointer, which starts at a clock backed by the system
 * functions. Callers load the pointer on each use, so an installed clock must outlive its time in
 * place.
 */
#include "platform/clock.h"

#include "platform/system_services.h"

namespace platform {
namespace {

class RealClock final : public Clock {
 public:
  std::uint64_t now_ms() override { return internal::SystemNowMs(); }
  std::uint64_t now_us() override { return internal::SystemNowUs(); }
  void sleep_ms(std::uint32_t ms) override { internal::SystemSleepMs(ms); }
};

RealClock g_real_clock;
std::atomic<Clock*> g_clock{&g_real_clock};

}  // namespace

Clock& current_clock() { return *g_clock.load(); }

void install_clock(Clock* clock) { g_clock.store(clock != nullptr ? clock : &g_real_clock); }

void request_fine_timers() { internal::SystemRequestFineTimers(); }

void sleep_until_ms(std::uint64_t deadline) {
  Clock& clock = current_clock();
  const std::uint64_t now = clock.now_ms();
  if (deadline > now) {
    std::uint64_t left = deadline - now;
    while (left > 0) {
      // sleep_ms takes 32 bits, so a longer wait goes in pieces: 0x100000005 ms left sleeps
      // 0xFFFFFFFF, then 6.
      const std::uint32_t step = left > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(left);
      clock.sleep_ms(step);
      left -= step;
    }
  }
}

}  // namespace platform
