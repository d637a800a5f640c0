// The wait cursor while the instrument is talked to, and the fixed waits of the protocol,
// which pulse the cursor so the user sees the program is still alive.
#pragma once

#include <cstdint>

#include "platform/cursor.h"

// Shows the wait cursor for its lifetime and puts back the cursor it replaced (the arrow if
// there was none).
class WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  platform::CursorHandle previous_ = 0;
};

// Shows the I-beam cursor for 100 ms, then the previous cursor (the arrow if there was none).
void PulseCursor();

// Waits `ms` milliseconds, pulsing the cursor once and then twice for every whole second.
// The pulses add to the wait: 100 ms lasts 200 ms, 1000 ms lasts 1300 ms, 2000 ms 2500 ms.
void WaitWithCursor(std::uint32_t ms);
