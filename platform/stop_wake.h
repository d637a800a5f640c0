// What a backend's blocking calls wait on besides their own event, so that a stop request
// (stop_request.h) ends them: on POSIX a descriptor that becomes readable, on Windows an event
// that is set. Inside platform/ only.
#pragma once

namespace platform::internal {

#if defined(_WIN32)
// The manual-reset event set by a stop request (a HANDLE).
void* StopEvent();
#else
// The read end of a pipe that holds a byte while a stop is requested; -1 if none could be made.
int StopWakeDescriptor();
#endif

}  // namespace platform::internal
