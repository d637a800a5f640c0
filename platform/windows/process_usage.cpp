// GetProcessTimes for the processor time and the peak working set for the peak resident memory.
#include "platform/process_usage.h"

#include <windows.h>
#include <psapi.h>

namespace platform {
namespace {

// A FILETIME span counts 100 ns units.
double Seconds(const FILETIME& time) {
  const ULARGE_INTEGER units{{time.dwLowDateTime, time.dwHighDateTime}};
  return static_cast<double>(units.QuadPart) / 1e7;
}

}  // namespace

std::optional<ProcessUsage> OwnProcessUsage() {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return std::nullopt;
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory)) return std::nullopt;
  ProcessUsage own;
  own.user_s = Seconds(user);
  own.system_s = Seconds(kernel);
  own.peak_kib = static_cast<std::uint64_t>(memory.PeakWorkingSetSize) / 1024;
  return own;
}

}  // namespace platform
