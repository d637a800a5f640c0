// The exit codes of fci, as `fci --help` and the README list them.
#pragma once

#include <string>

namespace host {

inline constexpr int kExitOk = 0;             // the whole job was done
inline constexpr int kExitFailed = 1;         // the job was not done, or not all of it (the reason is on stderr)
inline constexpr int kExitUsage = 2;          // the command line is wrong
inline constexpr int kExitDeviceFailed = 3;   // the job was done, and some device failed its calibration
inline constexpr int kExitNoSession = 4;      // no session: the port did not open or no acceptable instrument answered
inline constexpr int kExitNoDriver = 5;       // the driver class is not registered or cannot be loaded
inline constexpr int kExitInterrupted = 130;  // stopped by a stop signal, the session closed first

struct ExitCode {
  int code;
  const char* meaning;
};
inline constexpr ExitCode kExitCodes[] = {
    {kExitOk, "the whole job was done"},
    {kExitFailed, "the job was not done, or not all of it (the reason is on standard error)"},
    {kExitUsage, "the command line is wrong"},
    {kExitDeviceFailed, "upload: every result uploaded and written, and some device's verdict is FAIL"},
    {kExitNoSession, "no session: the port did not open, or no instrument this driver takes answered"},
    {kExitNoDriver, "the driver class is not registered or cannot be loaded"},
    {kExitInterrupted, "stopped by Ctrl-C, SIGTERM, SIGHUP or SIGQUIT (the session was closed first)"},
};

// What an exit code means, in the words of --help; empty for a code fci does not give.
inline std::string ExitMeaning(int code) {
  for (const ExitCode& exit : kExitCodes) {
    if (exit.code == code) return exit.meaning;
  }
  return "";
}

// For --help: "Exit codes:" and a line per code.
inline std::string ExitCodeHelp() {
  std::string help = "Exit codes:\n";
  for (const ExitCode& exit : kExitCodes) {
    std::string code = std::to_string(exit.code);
    code.resize(4, ' ');
    help += "  " + code + " " + exit.meaning + "\n";
  }
  return help;
}

}  // namespace host
