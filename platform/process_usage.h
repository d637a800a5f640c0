// What this process has used of the machine so far, as the system counts it: processor time
// in user and system mode and the peak of its resident memory, this process alone (never the
// children it started and waited for).
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

struct ProcessUsage {
  double user_s = 0;
  double system_s = 0;
  // The largest resident set this process has had since it started, in KiB.
  std::uint64_t peak_kib = 0;
};

// Empty when the system does not tell.
std::optional<ProcessUsage> OwnProcessUsage();

}  // namespace platform
