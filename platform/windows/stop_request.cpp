// The stop request on Windows: a flag and a manual-reset event, which the waits of the
// backend (Sleep's stand-in, the serial device) wait on beside their own.
#include <windows.h>

#include <atomic>

#include "platform/stop_request.h"
#include "platform/stop_wake.h"

namespace platform {
namespace {

std::atomic<bool> g_stop{false};

HANDLE Event() {
  static const HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  return event;
}

}  // namespace

namespace internal {

void* StopEvent() { return Event(); }

}  // namespace internal

void RequestStop() {
  g_stop.store(true);
  if (Event() != nullptr) SetEvent(Event());
}

bool StopRequested() { return g_stop.load(); }

void ClearStopRequest() {
  g_stop.store(false);
  if (Event() != nullptr) ResetEvent(Event());
}

}  // namespace platform
