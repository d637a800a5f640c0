// The mouse cursor as the driver uses it: a standard cursor is loaded and set while the
// instrument is talked to. Loading a standard cursor always succeeds, so every pulse and wait
// keeps its length. Headless, the cursor is recorded; a terminal host listens and shows a
// busy indicator.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

enum class StandardCursor : std::uint16_t { Arrow = 32512, IBeam = 32513, Wait = 32514 };
// 0 is "no cursor"; otherwise the handle of a loaded standard cursor.
using CursorHandle = std::uintptr_t;

CursorHandle LoadStandardCursor(StandardCursor kind);
// Sets the cursor and returns the one it replaced (0 when there was none).
CursorHandle SetCursor(CursorHandle cursor);
CursorHandle CurrentCursor();
// The kind behind a handle; Arrow for 0.
StandardCursor CursorKind(CursorHandle cursor);

struct CursorEvent {
  std::uint64_t at_ms;  // process clock
  CursorHandle cursor;
};

class CursorListener {
 public:
  virtual void CursorChanged(CursorHandle cursor) = 0;

 protected:
  ~CursorListener() = default;
};
// One listener for the process (a terminal host's busy indicator); nullptr removes it.
void SetCursorListener(CursorListener* listener);

// The most recent changes (a bounded history), oldest first.
std::vector<CursorEvent> CursorHistory();
void ClearCursorHistory();

}  // namespace platform
