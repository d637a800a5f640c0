// FCI_USAGE_FILE: at its end fci writes there, as JSON, the processor time and the peak
// resident memory of its own process, without the children it ran (the simulator, the field
// run and the PDF printer of fci demo), which the kernel's figures for the process as a whole
// include. For measuring fci itself: the benchmark reads it.
#pragma once

#include <optional>
#include <string>

#include "platform/process_usage.h"

namespace host {

inline constexpr const char* kUsageFileVariable = "FCI_USAGE_FILE";

// {"user_s": ..., "system_s": ..., "peak_kib": ...}
std::string UsageText(const platform::ProcessUsage& usage);

// Where the figures go: empty when FCI_USAGE_FILE is not set (or empty).
std::string UsageFile();

// Before the command runs: false, with the reason on standard error, when the file asked for
// cannot be written (the command then does not run: its figures would be lost).
bool CanWriteUsageFile(const std::string& file);

// After the command ran with `exit_code`: writes the figures to `file` (nothing when empty)
// and returns the exit code, which is a failure when they could not be written whole.
int WriteUsageFile(const std::string& file, int exit_code, const std::optional<platform::ProcessUsage>& usage);

}  // namespace host
