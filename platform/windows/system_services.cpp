// The real clock on the system's tick count and a wait that a stop request ends, the system's
// task allocator (ole32), and the system cursor (LoadCursorA, SetCursor).
#include "platform/system_services.h"

#include <windows.h>
#include <objbase.h>

#include <iterator>

#include "platform/stop_request.h"
#include "platform/stop_wake.h"

namespace platform::internal {
namespace {

// Where the system has no cursor to give (no window station), a record of our own stands in,
// so that loading a standard cursor still always succeeds.
struct StandIn {
  StandardCursor kind;
};
constexpr StandIn kStandIns[] = {{StandardCursor::Arrow}, {StandardCursor::IBeam}, {StandardCursor::Wait}};

constexpr StandardCursor kKinds[] = {StandardCursor::Arrow, StandardCursor::IBeam, StandardCursor::Wait};

// The standard cursors are shared: the system gives the same handle every time, so each is
// loaded once (every wait pulses the cursor, and every load is a call to the window server).
HCURSOR SystemCursor(StandardCursor kind) {
  static const HCURSOR loaded[] = {LoadCursorA(nullptr, MAKEINTRESOURCEA(static_cast<WORD>(kKinds[0]))),
                                   LoadCursorA(nullptr, MAKEINTRESOURCEA(static_cast<WORD>(kKinds[1]))),
                                   LoadCursorA(nullptr, MAKEINTRESOURCEA(static_cast<WORD>(kKinds[2])))};
  for (std::size_t i = 0; i < std::size(kKinds); ++i)
    if (kKinds[i] == kind) return loaded[i];
  return nullptr;
}

}  // namespace

std::uint64_t SystemNowMs() { return GetTickCount64(); }

// The simulator that keeps time finely runs on Linux only.
void SystemRequestFineTimers() {}

// Nothing on Windows times finer than its tick: the milliseconds of the same clock.
std::uint64_t SystemNowUs() { return GetTickCount64() * 1000; }

// A stop request ends the sleep at once.
void SystemSleepMs(std::uint32_t ms) {
  if (StopRequested()) return;
  if (HANDLE stop = static_cast<HANDLE>(StopEvent())) {
    WaitForSingleObject(stop, ms);
  } else {
    Sleep(ms);
  }
}

void* SystemTaskAlloc(std::size_t size) { return CoTaskMemAlloc(size); }
void* SystemTaskRealloc(void* block, std::size_t size) { return CoTaskMemRealloc(block, size); }
void SystemTaskFree(void* block) { CoTaskMemFree(block); }

CursorHandle SystemLoadCursor(StandardCursor kind) {
  bool known = false;
  for (StandardCursor k : kKinds) known = known || k == kind;
  if (!known) kind = StandardCursor::Arrow;
  if (HCURSOR cursor = SystemCursor(kind)) return reinterpret_cast<CursorHandle>(cursor);
  for (const StandIn& stand_in : kStandIns)
    if (stand_in.kind == kind) return reinterpret_cast<CursorHandle>(&stand_in);
  return reinterpret_cast<CursorHandle>(&kStandIns[0]);
}

StandardCursor SystemCursorKind(CursorHandle cursor) {
  for (StandardCursor kind : kKinds)
    if (HCURSOR system = SystemCursor(kind); system != nullptr && reinterpret_cast<CursorHandle>(system) == cursor)
      return kind;
  for (const StandIn& stand_in : kStandIns)
    if (reinterpret_cast<CursorHandle>(&stand_in) == cursor) return stand_in.kind;
  return StandardCursor::Arrow;
}

void SystemSetCursor(CursorHandle cursor) {
  for (const StandIn& stand_in : kStandIns)
    if (reinterpret_cast<CursorHandle>(&stand_in) == cursor) return;  // not the system's
  ::SetCursor(reinterpret_cast<HCURSOR>(cursor));
}

}  // namespace platform::internal
