/*
 * Listens for cursor changes while it lives and redraws one spinner line in place, but only when
 * standard error is a terminal.
 */
#include "host/busy_indicator.h"

#include <cstdio>

#include "platform/terminal.h"

namespace host {
namespace {

constexpr char kFrames[] = {'|', '/', '-', '\\'};

}  // namespace

BusyIndicator::BusyIndicator() : active_(platform::IsTerminal(platform::StandardStream::Error)) {
  if (active_) platform::SetCursorListener(this);
}

BusyIndicator::~BusyIndicator() {
  if (!active_) return;
  // Unregisters first, so no later cursor change calls a destroyed object.
  platform::SetCursorListener(nullptr);
  Clear();
}

void BusyIndicator::CursorChanged(platform::CursorHandle cursor) {
  if (platform::CursorKind(cursor) != platform::StandardCursor::Wait) return;  // pulses flip back and forth
  // sizeof gives the frame count because each frame is one char: step 5 picks 5 % 4 = 1, '/'.
  std::fprintf(stderr, "\r%c talking to the instrument...", kFrames[step_++ % sizeof kFrames]);
  std::fflush(stderr);
  shown_ = true;
}

void BusyIndicator::Clear() {
  if (!shown_) return;
  std::fputs("\r\033[K", stderr);  // back to the line's start, erase it
  std::fflush(stderr);
  shown_ = false;
}

}  // namespace host
