// The exit codes of fci, as `fci --help` and the README list them.
#pragma once

namespace host {

inline constexpr int kExitOk = 0;             // the whole job was done
inline constexpr int kExitFailed = 1;         // the job was not done, or not all of it (the reason is on stderr)
inline constexpr int kExitUsage = 2;          // the command line is wrong
inline constexpr int kExitDeviceFailed = 3;   // the job was done, and some device failed its calibration
inline constexpr int kExitNoSession = 4;      // no session: the port did not open or no acceptable instrument answered
inline constexpr int kExitNoDriver = 5;       // the driver class is not registered or cannot be loaded
inline constexpr int kExitInterrupted = 130;  // stopped by a stop signal, the session closed first

// For --help.
inline constexpr const char* kExitCodeHelp =
    "Exit codes:\n"
    "  0    the whole job was done\n"
    "  1    the job was not done, or not all of it (the reason is on standard error)\n"
    "  2    the command line is wrong\n"
    "  3    upload: every result uploaded and written, and some device's verdict is FAIL\n"
    "  4    no session: the port did not open, or no instrument this driver takes answered\n"
    "  5    the driver class is not registered or cannot be loaded\n"
    "  130  stopped by Ctrl-C, SIGTERM, SIGHUP or SIGQUIT (the session was closed first)\n";

}  // namespace host
