/*
 * Runs the simulator program as a child process, either as an instrument behind a link or for one
 * field run. Start hands out an object only after the exact ready line for its link has arrived;
 * Stop ends the process, then checks its exit code and its link. RunFieldRun passes lines on until
 * the child ends or falls silent.
 */
#include "host/cli/simulator_child.h"

#include <filesystem>

namespace host {
namespace {

// symlink_status looks at the link itself, so one whose target is already gone still counts.
bool LinkExists(const std::string& link) {
  std::error_code ignored;
  return std::filesystem::is_symlink(std::filesystem::symlink_status(link, ignored));
}

}  // namespace

std::unique_ptr<SimulatorChild> SimulatorChild::Start(const std::string& program, const std::string& link,
                                                      const std::string& memory, std::string& error) {
  std::unique_ptr<platform::ChildProcess> process =
      platform::ChildProcess::Start(program, {"--link", link, "--memory", memory}, error);
  if (process == nullptr) return nullptr;
  std::string line;
  if (process->ReadLine(line, kSimulatorReadyMs) && line == "ready " + link) {
    return std::unique_ptr<SimulatorChild>(new SimulatorChild(std::move(process), link));
  }
  // An ended process is reported first, then a wrong line, and silence last, since an ended child
  // may have printed something as well.
  if (process->ended()) {
    error = program + " ended before it was ready (exit code " + std::to_string(process->Wait()) + ")";
  } else if (!line.empty()) {
    error = program + " said \"" + line + "\" instead of \"ready " + link + "\"";
  } else {
    error = program + " was not ready within " + std::to_string(kSimulatorReadyMs / 1000) + " s";
  }
  // Needed for a child that still runs after a timeout or a wrong line.
  process->Stop();
  return nullptr;
}

bool SimulatorChild::Stop(std::string& error) {
  const bool ended_by_itself = process_->Stop();
  const int code = process_->Wait();
  bool ok = true;
  if (!ended_by_itself) {
    error = "the simulator did not end when asked and was killed";
    ok = false;
  } else if (code != 0) {
    error = "the simulator ended with exit code " + std::to_string(code);
    ok = false;
  }
  if (LinkExists(link_)) {
    std::error_code ignored;
    std::filesystem::remove(link_, ignored);
    // An earlier error is kept, as it says more than the leftover link.
    if (ok) error = "the simulator left its link " + link_ + " behind";
    ok = false;
  }
  return ok;
}

bool RunFieldRun(const std::string& program, const std::string& memory, std::uint64_t seed, const std::string& tags,
                 const std::function<void(const std::string&)>& on_line, std::string& error) {
  std::unique_ptr<platform::ChildProcess> process = platform::ChildProcess::Start(
      program, {"field-run", "--memory", memory, "--seed", std::to_string(seed), "--tags", tags}, error);
  if (process == nullptr) return false;
  std::string line;
  while (process->ReadLine(line, kFieldRunLineMs)) on_line(line);
  // ReadLine fails both at the end of output and after 60 s of silence; a child that has not ended
  // was silent.
  if (!process->ended()) {
    process->Stop();
    error = "the field run printed nothing for " + std::to_string(kFieldRunLineMs / 1000) + " s and was stopped";
    return false;
  }
  const int code = process->Wait();
  if (code != 0) {
    error = "the field run ended with exit code " + std::to_string(code);
    return false;
  }
  return true;
}

}  // namespace host
