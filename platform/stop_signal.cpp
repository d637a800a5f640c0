#include "platform/stop_signal.h"

#include <csignal>

#include <signal.h>

namespace platform {
namespace {

volatile std::sig_atomic_t g_stop = 0;

// The first signal asks the program to stop; a second one, while it is still stopping, ends
// it at once as the signal normally would.
extern "C" void OnStopSignal(int signal_number) {
  if (g_stop != 0) {
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
    return;
  }
  g_stop = 1;
}

}  // namespace

void InstallStopSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a waiting poll returns at once
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested() { return g_stop != 0; }

}  // namespace platform
