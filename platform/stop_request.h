// A request to stop the work in progress, for a program asked to end (Ctrl-C, a closed
// terminal, SIGTERM): the host makes it from its signal handling (stop_signal.h does that for
// it), and every wait of the platform sees it at once. A sleep of the real clock ends early and
// a serial read call fails, so that a driver call in progress returns a failure within moments
// and the host can close its session. Writes still go out: what a program sends on its way out
// (the instrument back to local mode) must reach the line.
#pragma once

namespace platform {

// Safe to call from a signal handler and from any thread.
void RequestStop();
bool StopRequested();
// Withdraws the request (for tests and for a program that goes on after handling one).
void ClearStopRequest();

}  // namespace platform
