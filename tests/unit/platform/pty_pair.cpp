/*
 * Plays the instrument's end of a serial line for tests, and supplies a scratch path and an
 * environment override that undo themselves when their scope ends. The constructor leaves the
 * master at -1 if any step fails, so ok() must be checked before the pair is used. Send and
 * Receive then share that one non-blocking descriptor.
 */
#include "pty_pair.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace serial_test {

PtyPair::PtyPair() {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) return;
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    ::close(master_);
    master_ = -1;
    return;
  }
  char name[128] = {};
  if (::ptsname_r(master_, name, sizeof name) != 0) {
    ::close(master_);
    master_ = -1;
    return;
  }
  slave_path_ = name;
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair() {
  if (master_ >= 0) ::close(master_);
}

void PtyPair::CloseMaster() {
  if (master_ >= 0) ::close(master_);
  // With -1 in place the destructor skips its close; the number may belong to another file by
  // then.
  master_ = -1;
}

bool PtyPair::HoldsOutputForCts() const {
  // On a pty the master reads the settings of the slave's line.
  termios tio{};
  return ::tcgetattr(master_, &tio) == 0 && (tio.c_cflag & CRTSCTS) != 0;
}

void PtyPair::Send(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    // A full line or an error ends the sending early, and the caller is not told.
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

std::string PtyPair::Receive(std::size_t count, int wait_ms) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(wait_ms);
  std::string got;
  // One read may take up to 4096 bytes, so more than count can come back; on timeout the result is
  // shorter.
  while (got.size() < count) {
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
      got.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{master_, POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(left));
  }
  return got;
}

std::string GroupOwning(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  const group* g = ::getgrgid(info.st_gid);
  return g != nullptr ? g->gr_name : "";
}

TempFile::TempFile(const std::string& stem) {
  const char* dir = ::getenv("TMPDIR");
  path_ = std::string(dir != nullptr && dir[0] != '\0' ? dir : "/tmp") + "/" + stem + "." + std::to_string(::getpid()) +
          ".XXXXXX";
  // mkstemp only reserves a unique name; the file is removed at once, so Contents is empty until
  // something writes the path.
  const int fd = ::mkstemp(path_.data());
  if (fd >= 0) ::close(fd);
  ::unlink(path_.c_str());
}

TempFile::~TempFile() { ::unlink(path_.c_str()); }

std::string TempFile::Contents() const {
  std::ifstream in(path_, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  if (const char* old = ::getenv(name)) {
    // Tells a variable that was set but empty from one that was unset.
    had_ = true;
    old_ = old;
  }
  if (value != nullptr) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (had_) {
    ::setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

}  // namespace serial_test
