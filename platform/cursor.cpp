// The process cursor, headless: the current handle, a bounded history of changes stamped
// with the process clock, and one listener (a terminal host's busy indicator).
#include "platform/cursor.h"

#include <deque>
#include <mutex>

#include "platform/clock.h"

namespace platform {
namespace {

// Enough for the longest exchange (a directory read pulses the cursor a few dozen times)
// without letting a long-running host grow without bound.
constexpr std::size_t kHistoryLimit = 4096;

// One record per standard cursor; a handle is the address of its record, so it is stable,
// non-zero and different for each kind.
struct LoadedCursor {
  StandardCursor kind;
};
constexpr LoadedCursor kLoaded[] = {{StandardCursor::Arrow}, {StandardCursor::IBeam}, {StandardCursor::Wait}};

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

CursorHandle LoadStandardCursor(StandardCursor kind) {
  for (const LoadedCursor& loaded : kLoaded)
    if (loaded.kind == kind) return reinterpret_cast<CursorHandle>(&loaded);
  return reinterpret_cast<CursorHandle>(&kLoaded[0]);  // any other id: the arrow
}

CursorHandle SetCursor(CursorHandle cursor) {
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

StandardCursor CursorKind(CursorHandle cursor) {
  for (const LoadedCursor& loaded : kLoaded)
    if (reinterpret_cast<CursorHandle>(&loaded) == cursor) return loaded.kind;
  return StandardCursor::Arrow;
}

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
