/*
 * Holds one countdown per failure point in a global array, beside one flag that covers them all.
 * ArmFailure resets a countdown and raises the flag; ShouldFail then numbers each call at that
 * point and compares the number with the armed one.
 */
#include "platform/failure_points.h"

#include <array>
#include <atomic>

namespace platform {
namespace {

struct Countdown {
  std::atomic<bool> armed{false};
  std::atomic<std::uint64_t> calls{0};
  std::atomic<std::uint64_t> nth{0};
  std::atomic<bool> from_then_on{false};
  std::atomic<bool> injected{false};
};

std::array<Countdown, kFailurePointCount> g_points;
// Any point armed: the fast path of ShouldFail looks only at this.
std::atomic<bool> g_any_armed{false};

Countdown& At(FailurePoint point) { return g_points[static_cast<std::size_t>(point)]; }

}  // namespace

const char* FailurePointName(FailurePoint point) {
  switch (point) {
    case FailurePoint::Allocation: return "allocation";
    case FailurePoint::SerialRead: return "serial read";
    case FailurePoint::SerialWrite: return "serial write";
    case FailurePoint::RegistryWrite: return "registry write";
  }
  return "?";
}

void ArmFailure(FailurePoint point, std::uint64_t nth, FailureMode mode) {
  Countdown& c = At(point);
  // Disarmed first and armed last, so a call arriving in between passes uncounted instead of
  // meeting a half-set countdown.
  c.armed.store(false);
  c.calls.store(0);
  c.nth.store(nth);
  c.from_then_on.store(mode == FailureMode::FromThenOn);
  c.injected.store(false);
  c.armed.store(true);
  g_any_armed.store(true);
}

void DisarmFailures() {
  g_any_armed.store(false);
  // Counts and injected flags stay readable until the point is armed again.
  for (Countdown& c : g_points) c.armed.store(false);
}

std::uint64_t FailurePointCalls(FailurePoint point) { return At(point).calls.load(); }
bool FailureInjected(FailurePoint point) { return At(point).injected.load(); }

bool ShouldFail(FailurePoint point) {
  if (!g_any_armed.load(std::memory_order_relaxed)) return false;
  Countdown& c = At(point);
  if (!c.armed.load()) return false;
  const std::uint64_t call = c.calls.fetch_add(1) + 1;
  const std::uint64_t nth = c.nth.load();
  // With nth 3, calls 1 and 2 pass and call 3 fails; call 4 fails only under FromThenOn.
  const bool fail = call == nth || (call > nth && c.from_then_on.load());
  if (fail) c.injected.store(true);
  return fail;
}

}  // namespace platform
