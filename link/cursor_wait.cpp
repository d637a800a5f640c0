/*
 * Swaps the cursor and puts the earlier one back, for an object's lifetime or for a short pulse.
 * WaitWithCursor strings pulses and sleeps together.
 */
#include "link/cursor_wait.h"

#include "link/pacing.h"
#include "platform/clock.h"

namespace {

void RestoreCursor(platform::CursorHandle previous) {
  platform::SetCursor(previous != 0 ? previous : platform::LoadStandardCursor(platform::StandardCursor::Arrow));
}

}  // namespace

WaitCursor::WaitCursor()
    : previous_(platform::SetCursor(platform::LoadStandardCursor(platform::StandardCursor::Wait))) {}

WaitCursor::~WaitCursor() { RestoreCursor(previous_); }

void PulseCursor() {
  if (ReplyDrivenPacing()) return;  // a pulse does no I/O: nothing to wait for
  const platform::CursorHandle beam = platform::LoadStandardCursor(platform::StandardCursor::IBeam);
  if (beam == 0) return;
  const platform::CursorHandle previous = platform::SetCursor(beam);
  platform::sleep_ms(100);
  RestoreCursor(previous);
}

void WaitWithCursor(std::uint32_t ms) {
  if (ms == 0) return;
  PulseCursor();
  // The part below a second is slept first. 2500 ms sleeps 500 ms, then two whole seconds, with
  // five pulses of 100 ms: 3000 ms in all. Under reply-driven pacing the pulses return at once and
  // the sleeps remain.
  platform::sleep_ms(ms % 1000);
  for (std::uint32_t second = 0; second < ms / 1000; ++second) {
    PulseCursor();
    platform::sleep_ms(500);
    PulseCursor();
    platform::sleep_ms(500);
  }
}
