/*
 * Runs a child program with fork and exec, and turns its output pipe into lines and its end into
 * an exit status. Start returns an object only after exec has succeeded, so a program that cannot
 * run is reported by Start itself. ReadLine collects pipe bytes in pending_ and cuts lines from
 * it. Stop, Wait and the destructor all collect the child through Reap, which records in reaped_
 * that the process id must not be used again.
 */
#include "platform/process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {
namespace {

// Bounds pending_ for a child that writes no newline: reading goes on only below this size, so it
// holds at most 65535 + 4096 bytes.
constexpr std::size_t kMaxLine = 64 * 1024;

using SteadyClock = std::chrono::steady_clock;

std::string Reason(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// Resets the descriptor to -1, so a repeated call cannot close a number that has been reused
// since.
void CloseIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Only async-signal-safe calls between fork and exec: the parent may have other threads.
[[noreturn]] void RunChild(const char* path, char* const* argv, int output, int null_input, int failure, pid_t parent,
                           bool errors_with_output) {
  // The signal mask survives fork and exec; without this a SIGTERM blocked in the calling thread
  // would stay blocked in the new program.
  sigset_t all;
  sigemptyset(&all);
  sigprocmask(SIG_SETMASK, &all, nullptr);
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // The parent may have died before the line above took effect.
  if (getppid() != parent) _exit(127);
  // The copies dup2 makes lack close-on-exec, so they outlive exec while the originals close.
  if (dup2(null_input, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0 ||
      (errors_with_output && dup2(output, STDERR_FILENO) < 0)) {
    const int error = errno;
    (void)!write(failure, &error, sizeof error);
    _exit(127);
  }
  execv(path, argv);
  const int error = errno;
  (void)!write(failure, &error, sizeof error);
  // _exit skips the exit handlers and stdio buffers copied from the parent, which exit would run
  // and flush a second time.
  _exit(127);
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::string& path, const std::vector<std::string>& arguments,
                                                  std::string& error, ChildErrors errors) {
  // argv points into these strings, so all are in place before the first pointer is taken, and
  // before fork, after which the child must not allocate.
  std::vector<std::string> words;
  words.push_back(path);
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int output[2] = {-1, -1};
  int failure[2] = {-1, -1};  // carries errno when exec fails; closes by itself when it works
  if (pipe2(output, O_CLOEXEC) != 0) {
    error = Reason("pipe", errno);
    return nullptr;
  }
  if (pipe2(failure, O_CLOEXEC) != 0) {
    error = Reason("pipe", errno);
    CloseIfOpen(output[0]);
    CloseIfOpen(output[1]);
    return nullptr;
  }
  int null_input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null_input < 0) {
    error = Reason("/dev/null", errno);
    for (int* fd : {&output[0], &output[1], &failure[0], &failure[1]}) CloseIfOpen(*fd);
    return nullptr;
  }

  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    RunChild(path.c_str(), argv.data(), output[1], null_input, failure[1], parent, errors == ChildErrors::kWithOutput);
  }
  // Saved first, since the closes below may change errno.
  const int fork_error = errno;
  // The parent's write ends have to go: while one is open, neither the read below nor ReadLine
  // would see the end of its pipe.
  CloseIfOpen(output[1]);
  CloseIfOpen(failure[1]);
  CloseIfOpen(null_input);
  if (pid < 0) {
    error = Reason("fork", fork_error);
    CloseIfOpen(output[0]);
    CloseIfOpen(failure[0]);
    return nullptr;
  }

  int exec_error = 0;
  ssize_t got = 0;
  // Waits for the outcome of exec: success closes the last write end and gives 0 bytes, failure
  // gives one whole int.
  do {
    got = ::read(failure[0], &exec_error, sizeof exec_error);
  } while (got < 0 && errno == EINTR);
  CloseIfOpen(failure[0]);
  if (got == static_cast<ssize_t>(sizeof exec_error)) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    CloseIfOpen(output[0]);
    error = Reason("cannot run " + path, exec_error);
    return nullptr;
  }
  return std::unique_ptr<ChildProcess>(new ChildProcess(pid, output[0]));
}

ChildProcess::~ChildProcess() {
  if (!reaped_) Stop();
  CloseIfOpen(output_);
}

// The deadline is fixed once, so output trickling in does not extend it. With a time-out of 0 only
// lines already in pending_ are handed out.
bool ChildProcess::ReadLine(std::string& line, std::uint32_t timeout_ms) {
  const SteadyClock::time_point deadline = SteadyClock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const std::size_t end = pending_.find('\n');
    if (end != std::string::npos || pending_.size() >= kMaxLine) {
      const std::size_t length = end != std::string::npos ? end : kMaxLine;
      line = pending_.substr(0, length);
      // From "ab\r\ncd" the line is "ab" and "cd" stays. A line cut at the limit has no newline to
      // drop, and its rest follows as the next line.
      pending_.erase(0, end != std::string::npos ? length + 1 : length);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    if (ended_ || output_ < 0) {
      ended_ = true;
      if (pending_.empty()) return false;
      line.swap(pending_);
      pending_.clear();
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    if (left <= 0) return false;
    pollfd wait{output_, POLLIN, 0};
    const int ready = ::poll(&wait, 1, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) {
      ended_ = true;
      continue;
    }
    // Time-out and interruption both go round again, where the remaining time is worked out anew.
    if (ready <= 0) continue;
    char chunk[4096];
    const ssize_t got = ::read(output_, chunk, sizeof chunk);
    if (got > 0) {
      pending_.append(chunk, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      ended_ = true;
    }
  }
}

// A status can be collected only once, so later calls answer from reaped_. Without `block`,
// waitpid gives 0 while the child still runs.
bool ChildProcess::Reap(bool block) {
  if (reaped_) return true;
  int status = 0;
  pid_t done = 0;
  do {
    done = waitpid(static_cast<pid_t>(pid_), &status, block ? 0 : WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done == 0) return false;
  reaped_ = true;
  if (done < 0) {
    exit_status_ = -1;  // not our child any more: nothing to report
  } else if (WIFEXITED(status)) {
    exit_status_ = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    // For example, a child ended by SIGKILL (9) gives 137.
    exit_status_ = 128 + WTERMSIG(status);
  }
  return true;
}

bool ChildProcess::Stop(std::uint32_t grace_ms) {
  // Checked before signalling: once collected, the id may belong to another process.
  if (Reap(false)) return true;
  ::kill(static_cast<pid_t>(pid_), SIGTERM);
  const SteadyClock::time_point deadline = SteadyClock::now() + std::chrono::milliseconds(grace_ms);
  while (SteadyClock::now() < deadline) {
    if (Reap(false)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (Reap(false)) return true;
  ::kill(static_cast<pid_t>(pid_), SIGKILL);
  Reap(true);
  return false;
}

// Has no time-out and does not read the pipe; a child blocked on a full pipe will not end, so read
// its output first.
int ChildProcess::Wait() {
  Reap(true);
  return exit_status_;
}

bool IsSuperuser() { return ::geteuid() == 0; }

bool SetEnvironment(const std::string& name, const std::string& value) {
  if (name.empty() || name.find('=') != std::string::npos) return false;
  return ::setenv(name.c_str(), value.c_str(), 1) == 0;
}

bool UnsetEnvironment(const std::string& name) {
  if (name.empty() || name.find('=') != std::string::npos) return false;
  return ::unsetenv(name.c_str()) == 0;
}

}  // namespace platform
