// The real clock on the monotonic clock (its sleeps end early on a stop request), the task
// allocator on the C heap, and a cursor that is only recorded: there is no system cursor for a
// library on a terminal or headless.
#include <poll.h>
#include <sys/prctl.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "platform/stop_request.h"
#include "platform/stop_wake.h"
#include "platform/system_services.h"

namespace platform::internal {
namespace {

// One record per standard cursor; a handle is the address of its record, so it is stable,
// non-zero and different for each kind.
struct LoadedCursor {
  StandardCursor kind;
};
constexpr LoadedCursor kLoaded[] = {{StandardCursor::Arrow}, {StandardCursor::IBeam}, {StandardCursor::Wait}};

}  // namespace

std::uint64_t SystemNowMs() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::uint64_t SystemNowUs() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

// The kernel may end a timed wait up to the timer slack late (50 us unless set): one
// nanosecond instead, for this process.
void SystemRequestFineTimers() { prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }

// Sleeps on the stop request's descriptor, so that a stop ends the sleep at once.
void SystemSleepMs(std::uint32_t ms) {
  const int wake = StopWakeDescriptor();
  if (wake < 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return;
  }
  using namespace std::chrono;
  const auto deadline = steady_clock::now() + milliseconds(ms);
  while (!StopRequested()) {
    const auto left = duration_cast<nanoseconds>(deadline - steady_clock::now()).count();
    if (left <= 0) return;
    // The kernel lets a poll end up to a thousandth of its time-out late: the first wait ends
    // that much early and a short one takes the rest, so that the protocol's long waits end on
    // time and do not add up to seconds over a session.
    const long long wait = left > 2'000'000 ? left - left / 1000 - 1'000'000 : left;
    timespec timeout{};
    timeout.tv_sec = static_cast<time_t>(wait / 1'000'000'000);
    timeout.tv_nsec = static_cast<long>(wait % 1'000'000'000);
    pollfd stop{wake, POLLIN, 0};
    if (::ppoll(&stop, 1, &timeout, nullptr) < 0 && errno != EINTR) return;
  }
}

void* SystemTaskAlloc(std::size_t size) { return std::malloc(size); }
void* SystemTaskRealloc(void* block, std::size_t size) { return std::realloc(block, size); }
void SystemTaskFree(void* block) { std::free(block); }

CursorHandle SystemLoadCursor(StandardCursor kind) {
  for (const LoadedCursor& loaded : kLoaded)
    if (loaded.kind == kind) return reinterpret_cast<CursorHandle>(&loaded);
  return reinterpret_cast<CursorHandle>(&kLoaded[0]);  // any other id: the arrow
}

StandardCursor SystemCursorKind(CursorHandle cursor) {
  for (const LoadedCursor& loaded : kLoaded)
    if (reinterpret_cast<CursorHandle>(&loaded) == cursor) return loaded.kind;
  return StandardCursor::Arrow;
}

void SystemSetCursor(CursorHandle) {}

}  // namespace platform::internal
