// The one clock of the process. Every wait of the driver, every read time-out of a serial
// device and every pause of the simulator goes through it, so that tests can run the whole
// protocol on virtual time: a virtual clock advances only when something waits.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

class Clock {
 public:
  virtual std::uint64_t now_ms() = 0;
  // The same time in microseconds, for what must be timed finer than a millisecond (the
  // simulator's line). A clock that counts milliseconds gives its milliseconds times 1000.
  virtual std::uint64_t now_us() { return now_ms() * 1000; }
  virtual void sleep_ms(std::uint32_t ms) = 0;

 protected:
  ~Clock() = default;
};

// The clock in use: the real one unless a test installed another.
Clock& current_clock();
// Installs a clock for the whole process; nullptr restores the real clock.
void install_clock(Clock* clock);

inline std::uint64_t now_ms() { return current_clock().now_ms(); }
inline std::uint64_t now_us() { return current_clock().now_us(); }
inline void sleep_ms(std::uint32_t ms) { current_clock().sleep_ms(ms); }
// Sleeps until the clock reads at least `deadline`.
void sleep_until_ms(std::uint64_t deadline);
// Asks the system to end this process's timed waits as close to their time as it can, for a
// program that keeps time for others (the simulator's line) rather than a few milliseconds'
// lateness being harmless. Where the system has no such setting it does nothing.
void request_fine_timers();

// Time that moves only when someone sleeps: sleep_ms(n) advances it by n at once.
// Safe to share between threads; each sleeper advances the common time.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(std::uint64_t start_ms = 1'000'000) : now_(start_ms) {}
  std::uint64_t now_ms() override { return now_.load(); }
  void sleep_ms(std::uint32_t ms) override { now_.fetch_add(ms); }
  void advance(std::uint64_t ms) { now_.fetch_add(ms); }

 private:
  std::atomic<std::uint64_t> now_;
};

// Installs a virtual clock for the lifetime of the object (one test, say).
class ScopedVirtualClock {
 public:
  explicit ScopedVirtualClock(std::uint64_t start_ms = 1'000'000) : clock_(start_ms) { install_clock(&clock_); }
  ~ScopedVirtualClock() { install_clock(nullptr); }
  ScopedVirtualClock(const ScopedVirtualClock&) = delete;
  ScopedVirtualClock& operator=(const ScopedVirtualClock&) = delete;
  VirtualClock& clock() { return clock_; }
  std::uint64_t now_ms() { return clock_.now_ms(); }

 private:
  VirtualClock clock_;
};

}  // namespace platform
