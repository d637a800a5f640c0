#include "host/instrument/busy_indicator.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/terminal.h"

namespace host {
namespace {

constexpr char kFrames[] = {'|', '/', '-', '\\'};

}  // namespace

BusyIndicator::BusyIndicator()
    : active_(platform::IsTerminal(platform::StandardStream::Error)), started_ms_(platform::now_ms()) {
  if (active_) platform::SetCursorListener(this);
}

BusyIndicator::~BusyIndicator() {
  if (!active_) return;
  platform::SetCursorListener(nullptr);
  Clear();
}

void BusyIndicator::CursorChanged(platform::CursorHandle cursor) {
  if (platform::CursorKind(cursor) != platform::StandardCursor::Wait) return;  // pulses flip back and forth
  const std::uint64_t seconds = (platform::now_ms() - started_ms_) / 1000;
  const char* step = step_.empty() ? "talking to the instrument" : step_.c_str();
  // Erased to the line's end each time, so a shorter step leaves nothing of a longer one.
  std::fprintf(stderr, "\r%c %s... %llu s\033[K", kFrames[frame_++ % sizeof kFrames], step,
               static_cast<unsigned long long>(seconds));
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
