// The exit codes of fci, as its help and the README document them.
#pragma once

namespace host {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;        // the job was not done (what and why on standard error)
inline constexpr int kExitDeviceFailed = 3;  // the job was done, and some device failed its calibration

}  // namespace host
