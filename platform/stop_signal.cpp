#include "platform/stop_signal.h"

#include <signal.h>

namespace platform {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The first signal asks the program to stop; a second one, while it is still stopping, ends
// it at once as the signal normally would.
extern "C" void OnStopSignal(int signal_number) {
  if (StopRequested()) {
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
    return;
  }
  RequestStop();
}

}  // namespace

void InstallStopSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // The others are held off while one is handled, so two at once count as one request.
  for (int signal_number : kStopSignals) sigaddset(&action.sa_mask, signal_number);
  action.sa_flags = 0;  // no SA_RESTART: a waiting poll returns at once
  for (int signal_number : kStopSignals) sigaction(signal_number, &action, nullptr);
}

}  // namespace platform
