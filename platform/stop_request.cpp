// The stop request on POSIX: a flag and a pipe. The pipe holds a byte while a stop is
// requested, so every poll() that includes its read end returns at once; a write to a pipe is
// safe in a signal handler.
#include "platform/stop_request.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/stop_wake.h"

namespace platform {
namespace {

std::atomic<bool> g_stop{false};

struct WakePipe {
  int read_end = -1;
  int write_end = -1;
  WakePipe() {
    int ends[2] = {-1, -1};
    if (::pipe(ends) != 0) return;
    for (int end : ends) {
      ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
      ::fcntl(end, F_SETFD, FD_CLOEXEC);
    }
    read_end = ends[0];
    write_end = ends[1];
  }
};

// Made when the library loads, before any handler can run.
const WakePipe g_wake;

}  // namespace

namespace internal {

int StopWakeDescriptor() { return g_wake.read_end; }

}  // namespace internal

void RequestStop() {
  const int saved = errno;  // a signal handler must leave errno as it found it
  if (!g_stop.exchange(true) && g_wake.write_end >= 0) {
    const char byte = 1;
    static_cast<void>(::write(g_wake.write_end, &byte, 1));
  }
  errno = saved;
}

bool StopRequested() { return g_stop.load(); }

void ClearStopRequest() {
  g_stop.store(false);
  char bytes[16];
  while (g_wake.read_end >= 0 && ::read(g_wake.read_end, bytes, sizeof bytes) > 0) {
  }
}

}  // namespace platform
