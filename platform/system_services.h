// The few calls that differ between the backends under services that are otherwise shared:
// the real clock, the heap of the task allocator and the system cursor. Each backend defines them in a file of its own
// (system_services_posix.cpp, windows/system_services.cpp). Inside platform/ only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/cursor.h"

namespace platform::internal {

// Milliseconds of a monotonic clock (and microseconds of the same clock), and a real sleep.
std::uint64_t SystemNowMs();
std::uint64_t SystemNowUs();
void SystemSleepMs(std::uint32_t ms);
void SystemRequestFineTimers();

// The heap of the task allocator: the C heap, or the system's task allocator.
void* SystemTaskAlloc(std::size_t size);
void* SystemTaskRealloc(void* block, std::size_t size);
void SystemTaskFree(void* block);

// A standard cursor of the system, never 0; the kind behind a handle (Arrow for any other);
// making a cursor current (0 hides it).
CursorHandle SystemLoadCursor(StandardCursor kind);
StandardCursor SystemCursorKind(CursorHandle cursor);
void SystemSetCursor(CursorHandle cursor);

}  // namespace platform::internal
