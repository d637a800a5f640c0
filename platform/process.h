// Child programs of a host that plays a whole scenario (the simulator it talks to, the
// simulated technician): starting one with its standard output on a pipe, reading that output
// line by line with a time-out, stopping it and collecting its exit status. The waits here are
// on real time: the child runs on the real clock, whatever clock this process uses.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Where a child's standard error goes: shared with this process, or into the same pipe as
// its standard output (for a program whose messages are read, not shown).
enum class ChildErrors { kShared, kWithOutput };

class ChildProcess {
 public:
  // Runs the program at `path` with `arguments` (not counting the program's name), standard
  // input from the null device, standard output to us, standard error shared with this
  // process. The child inherits the environment and is sent SIGTERM should this process die
  // first. On failure (the program missing or not executable included) returns nullptr and
  // a reason in `error`.
  static std::unique_ptr<ChildProcess> Start(const std::string& path, const std::vector<std::string>& arguments,
                                             std::string& error, ChildErrors errors = ChildErrors::kShared);

  // Stops a child that still runs.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The next line of the child's standard output, without its line end. False when none
  // came within `timeout_ms` or the output ended (then ended() is true). A last line without
  // a line end is a line too. Lines longer than 64 KiB are cut there.
  bool ReadLine(std::string& line, std::uint32_t timeout_ms);
  bool ended() const { return ended_; }

  // Asks the child to end (SIGTERM) and waits up to `grace_ms` for it; then kills it
  // (SIGKILL). True when it ended by itself within the grace (or had already ended).
  bool Stop(std::uint32_t grace_ms = 5000);

  // Waits until the child has ended. Its exit code, or 128 plus the signal that ended it.
  int Wait();

  long id() const { return pid_; }

 private:
  ChildProcess(long pid, int output) : pid_(pid), output_(output) {}
  // Collects the child's status if it has ended; true when it has.
  bool Reap(bool block);

  long pid_ = -1;
  int output_ = -1;
  bool ended_ = false;
  bool reaped_ = false;
  int exit_status_ = -1;
  std::string pending_;  // bytes read past the last line handed out
};

// This process runs with the superuser's rights.
bool IsSuperuser();

// Sets an environment variable of this process, for itself and the children it starts.
// False for a name that cannot be one (empty, or holding '=').
bool SetEnvironment(const std::string& name, const std::string& value);
// Removes an environment variable of this process; false for a name that cannot be one.
bool UnsetEnvironment(const std::string& name);

}  // namespace platform
