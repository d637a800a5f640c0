/*
 * Reports the process's own time and memory to a file named by an environment variable.
 * CanWriteUsageFile belongs before the command and WriteUsageFile after it; for both, an empty
 * name means no report was asked for and changes nothing.
 */
#include "host/cli/own_usage.h"

#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>

#include "host/cli/exit_codes.h"
#include "host/results/text_file.h"

namespace host {

std::string UsageText(const platform::ProcessUsage& usage) {
  nlohmann::ordered_json document;
  document["user_s"] = usage.user_s;
  document["system_s"] = usage.system_s;
  document["peak_kib"] = usage.peak_kib;
  return document.dump() + "\n";
}

std::string UsageFile() {
  const char* value = std::getenv(kUsageFileVariable);
  // Building a std::string from a null pointer is undefined, so an unset variable is turned into
  // an empty name here.
  return value == nullptr ? std::string() : std::string(value);
}

bool CanWriteUsageFile(const std::string& file) {
  if (file.empty()) return true;
  std::string error;
  if (CanWriteFile(file, error)) return true;
  std::cerr << "fci: nothing was done: " << kUsageFileVariable << " names " << file << ", which cannot be written ("
            << error << "); check the folder and its permissions, or unset " << kUsageFileVariable << "\n";
  return false;
}

int WriteUsageFile(const std::string& file, int exit_code, const std::optional<platform::ProcessUsage>& usage) {
  if (file.empty()) return exit_code;
  // A report that cannot be written turns success into kExitFailed, but a command that had already
  // failed keeps its own, more telling code.
  const int failed = exit_code == kExitOk ? kExitFailed : exit_code;
  if (!usage) {
    std::cerr << "fci: the system did not give this process's processor time and memory; " << file
              << " was not written\n";
    return failed;
  }
  std::string error;
  if (!WriteTextFile(file, UsageText(*usage), &error)) {
    std::cerr << "fci: the figures of this process were not written to " << file << ": " << error
              << "; check the folder and the free space\n";
    return failed;
  }
  return exit_code;
}

}  // namespace host
