// getrusage for the processor time. The peak comes from the kernel's high-water mark of this
// process's memory (VmHWM in /proc/self/status): on Linux ru_maxrss carries over the peak of
// the process that executed this program, so a host started from a large program (a Python
// script, a shell with much loaded) would be charged with that program's memory.
#include "platform/process_usage.h"

#include <sys/resource.h>

#include <charconv>
#include <fstream>
#include <string>
#include <string_view>

namespace platform {
namespace {

double Seconds(const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; }

// "VmHWM:     7384 kB" from the status file; empty when there is none or it does not read.
std::optional<std::uint64_t> HighWaterKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  constexpr std::string_view kField = "VmHWM:";
  while (std::getline(status, line)) {
    if (line.compare(0, kField.size(), kField) != 0) continue;
    std::size_t at = kField.size();
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    std::uint64_t kib = 0;
    const auto [end, code] = std::from_chars(line.data() + at, line.data() + line.size(), kib);
    if (code != std::errc() || end == line.data() + at) return std::nullopt;
    return kib;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ProcessUsage> OwnProcessUsage() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return std::nullopt;
  ProcessUsage own;
  own.user_s = Seconds(usage.ru_utime);
  own.system_s = Seconds(usage.ru_stime);
  // Where the kernel keeps no high-water mark of its own, ru_maxrss (KiB on Linux and the BSDs).
  own.peak_kib = HighWaterKib().value_or(static_cast<std::uint64_t>(usage.ru_maxrss));
  return own;
}

}  // namespace platform
