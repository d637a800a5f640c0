// The process cursor: the system's cursor where there is one (system_services.h), and in
// every backend the current handle, a bounded history of changes stamped with the process
// clock, and one listener (a terminal host's busy indicator).
#include "platform/cursor.h"

#include <deque>
#include <mutex>

#include "platform/clock.h"
#include "platform/system_services.h"

namespace platform {
namespace {

// Enough for the longest exchange (a directory read pulses the cursor a few dozen times)
// without letting a long-running host grow without bound.
constexpr std::size_t kHistoryLimit = 4096;

struct CursorState {
  std::mutex mutex;
  CursorHandle current = 0;
  std::deque<CursorEvent> history;
  CursorListener* listener = nullptr;
};

// Never destroyed: modules may set the cursor from their own static destructors.
CursorState& State() {
  static auto* state = new CursorState;
  return *state;
}

}  // namespace

CursorHandle LoadStandardCursor(StandardCursor kind) { return internal::SystemLoadCursor(kind); }

CursorHandle SetCursor(CursorHandle cursor) {
  internal::SystemSetCursor(cursor);
  CursorState& state = State();
  const std::uint64_t at = now_ms();
  CursorHandle previous;
  CursorListener* listener;
  {
    std::lock_guard lock(state.mutex);
    previous = state.current;
    state.current = cursor;
    if (state.history.size() == kHistoryLimit) state.history.pop_front();
    state.history.push_back({at, cursor});
    listener = state.listener;
  }
  // Outside the lock, so the listener may ask for the current cursor.
  if (listener != nullptr) listener->CursorChanged(cursor);
  return previous;
}

CursorHandle CurrentCursor() {
  CursorState& state = State();
  std::lock_guard lock(state.mutex);
  return state.current;
}

StandardCursor CursorKind(CursorHandle cursor) { return internal::SystemCursorKind(cursor); }

void SetCursorListener(CursorListener* listener) {
  CursorState& state = State();
  std::lock_guard lock(state.mutex);
  state.listener = listener;
}

std::vector<CursorEvent> CursorHistory() {
  CursorState& state = State();
  std::lock_guard lock(state.mutex);
  return {state.history.begin(), state.history.end()};
}

void ClearCursorHistory() {
  CursorState& state = State();
  std::lock_guard lock(state.mutex);
  state.history.clear();
}

}  // namespace platform
