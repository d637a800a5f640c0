/*
 * Opens both ends of a pseudo-terminal and moves bytes through the master. The slave descriptor
 * carries no data here; it serves to set up the line, read the client's settings and clear its
 * exclusive flag. Create hands out an object only when both ends are open, and after Close the
 * other operations fail by their check for -1.
 */
#include "platform/pty.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/termios_line.h"

namespace platform {
namespace {

// Reads errno, so it has to run before the close that follows a failed call.
std::string Reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Limits each wait for room, not the whole Write: the count starts afresh whenever some bytes have
// gone out.
constexpr int kWriteWaitMs = 200;

}  // namespace

std::unique_ptr<Pty> Pty::Create(std::string& error) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) {
    error = Reason("posix_openpt");
    return nullptr;
  }
  // Both must succeed before the slave can be opened.
  if (grantpt(master) != 0 || unlockpt(master) != 0) {
    error = Reason("grantpt/unlockpt");
    ::close(master);
    return nullptr;
  }
  char name[128] = {};
  if (ptsname_r(master, name, sizeof name) != 0) {
    error = Reason("ptsname_r");
    ::close(master);
    return nullptr;
  }
  const int slave = ::open(name, O_RDWR | O_NOCTTY);
  if (slave < 0) {
    error = Reason("open slave");
    ::close(master);
    return nullptr;
  }
  termios tio{};
  // The settings belong to the device and not to this descriptor, so a client that opens it later
  // finds them.
  if (tcgetattr(slave, &tio) == 0) {
    cfmakeraw(&tio);
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    tcsetattr(slave, TCSANOW, &tio);
  }
  const int flags = fcntl(master, F_GETFL);
  // Makes a full queue answer EAGAIN, which Write relies on to limit its wait.
  if (flags >= 0) fcntl(master, F_SETFL, flags | O_NONBLOCK);
  return std::unique_ptr<Pty>(new Pty(master, slave, name));
}

Pty::~Pty() { Close(); }

long Pty::Read(std::uint8_t* buffer, std::size_t capacity, std::uint64_t timeout_us) {
  if (master_ < 0 || buffer == nullptr || capacity == 0) return -1;
  pollfd pfd{master_, POLLIN, 0};
  timespec timeout{};
  // Splits microseconds for ppoll: 1500000 becomes 1 s and 500000000 ns.
  timeout.tv_sec = static_cast<time_t>(timeout_us / 1'000'000);
  timeout.tv_nsec = static_cast<long>(timeout_us % 1'000'000) * 1000;
  const int ready = ::ppoll(&pfd, 1, &timeout, nullptr);
  if (ready < 0) return errno == EINTR ? 0 : -1;
  if (ready == 0 || (pfd.revents & POLLIN) == 0) return 0;
  const ssize_t got = ::read(master_, buffer, capacity);
  if (got < 0) return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
  return static_cast<long>(got);
}

bool Pty::Write(const std::uint8_t* data, std::size_t count) {
  if (master_ < 0) return false;
  std::size_t done = 0;
  while (done < count) {
    const ssize_t put = ::write(master_, data + done, count - done);
    if (put > 0) {
      done += static_cast<std::size_t>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && errno != EAGAIN) return false;
    pollfd pfd{master_, POLLOUT, 0};
    if (::poll(&pfd, 1, kWriteWaitMs) <= 0) return true;  // nobody reads: the rest is lost
  }
  return true;
}

bool Pty::ClearAbandonedExclusive() {
  if (slave_ < 0) return false;
  int exclusive = 0;
  if (::ioctl(slave_, TIOCGEXCL, &exclusive) != 0 || exclusive == 0) return false;
  // Taking the lock for a moment proves that no client holds it; a client that set the flag
  // took the lock before.
  if (::flock(slave_, LOCK_EX | LOCK_NB) != 0) return false;
  // Cleared while the lock is still held, so a client that locks first and then sets the flag
  // cannot lose a fresh one.
  const bool cleared = ::ioctl(slave_, TIOCNXCL) == 0;
  ::flock(slave_, LOCK_UN);
  return cleared;
}

bool Pty::ClientCharacterFormat(LineSettings& settings) const {
  // The client sets its settings on the slave device, which our own descriptor reads too.
  termios tio{};
  if (slave_ < 0 || ::tcgetattr(slave_, &tio) != 0) return false;
  internal::ReadCharacterFormat(tio, settings);
  return true;
}

// May be called again, as the destructor does: both descriptors are -1 afterwards.
void Pty::Close() {
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
  slave_ = master_ = -1;
}

}  // namespace platform
