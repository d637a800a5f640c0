// The termios backend. The descriptor stays non-blocking and every wait is a poll() on the
// monotonic clock, so a read ends by exactly the time-out rules of Timeouts, and a write
// never hangs on a line whose far end stopped reading. A read also waits on the stop request
// and fails as soon as one is made; a write does not, so a program's last words go out. A
// termios device lives in real time: the process clock (which tests may make virtual) does
// not drive it.
#include "platform/termios_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <optional>

#include "platform/serial_internal.h"
#include "platform/stop_request.h"
#include "platform/termios_line.h"
#include "platform/stop_wake.h"

namespace platform::internal {
namespace {

using SteadyClock = std::chrono::steady_clock;
using TimePoint = SteadyClock::time_point;

// What cfmakeraw does, spelled out: no line editing, no echo, no signals, no translation of
// CR and LF in either direction, 8 bits through unchanged.
void MakeRaw(termios& tio) {
  tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                                        IXANY | INPCK | IGNPAR);
  tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | CREAD | CLOCAL;
  // Reads never block in the kernel: the time-outs are ours.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
}

// Milliseconds to pass to poll() to wait until `deadline`, rounded up so it never wakes early.
int PollWaitMs(std::optional<TimePoint> deadline) {
  if (!deadline) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - SteadyClock::now()).count();
  if (left <= 0) return 0;
  return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

class TermiosDevice final : public SerialDevice {
 public:
  TermiosDevice(int fd, const LineSettings& initial) : fd_(fd), settings_(initial) {}
  ~TermiosDevice() override {
    // The exclusive flag lives on the tty, not on our descriptor: a pty keeps it after we
    // close unless it is cleared, and the next open would be refused.
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
  }
  TermiosDevice(const TermiosDevice&) = delete;
  TermiosDevice& operator=(const TermiosDevice&) = delete;

  bool GetSettings(LineSettings& settings) override {
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) return false;
    // What termios holds is read back from the line; the rest (DTR and RTS modes, the
    // flags termios has no place for) is what was last applied.
    LineSettings s = settings_;
    ReadCharacterFormat(tio, s);
    s.parity_check = (tio.c_iflag & INPCK) != 0;
    s.outx = (tio.c_iflag & IXON) != 0;
    s.inx = (tio.c_iflag & IXOFF) != 0;
    // CRTSCTS is CTS output flow control, and with it the kernel drives RTS as a handshake.
    // Without it RTS stays in the mode last applied.
    s.outx_cts_flow = (tio.c_cflag & CRTSCTS) != 0;
    if (s.outx_cts_flow) s.rts_control = RtsControl::Handshake;
    settings = s;
    return true;
  }

  bool SetSettings(const LineSettings& s) override {
    const std::optional<speed_t> speed = SpeedFor(s.baud_rate);
    if (!speed || s.data_bits < 5 || s.data_bits > 8) return false;
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) return false;
    MakeRaw(tio);
    if (::cfsetispeed(&tio, *speed) != 0 || ::cfsetospeed(&tio, *speed) != 0) return false;

    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE);
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    tio.c_cflag |= kSizes[s.data_bits - 5];
    switch (s.parity) {
      case Parity::None: break;
      case Parity::Odd: tio.c_cflag |= PARENB | PARODD; break;
      case Parity::Even: tio.c_cflag |= PARENB; break;
      case Parity::Mark: tio.c_cflag |= PARENB | CMSPAR | PARODD; break;
      case Parity::Space: tio.c_cflag |= PARENB | CMSPAR; break;
    }
    if (s.stop_bits != StopBits::One) tio.c_cflag |= CSTOPB;
    if (s.parity_check && s.parity != Parity::None) tio.c_iflag |= INPCK;
    if (s.outx) tio.c_iflag |= IXON;
    if (s.inx) tio.c_iflag |= IXOFF;
    // CRTSCTS would also hold every outgoing byte while CTS is low, so it is set only when
    // CTS output flow is asked for. An RTS handshake on its own (our side saying it can take
    // bytes) has no termios flag: RTS is raised and stays up, which is what the handshake
    // shows while our input queue has room, and the input queue here never runs full.
    if (s.outx_cts_flow) tio.c_cflag |= CRTSCTS;

    if (::tcsetattr(fd_, TCSANOW, &tio) != 0) return false;

    // Modem lines: a pty has none and refuses these calls, which is no reason to fail.
    SetModemLine(TIOCM_DTR, s.dtr_control != DtrControl::Disable);
    SetModemLine(TIOCM_RTS, s.rts_control != RtsControl::Disable);
    settings_ = s;
    return true;
  }

  bool SupportsIntervalTimeouts() override { return true; }

  bool GetTimeouts(Timeouts& timeouts) override {
    timeouts = timeouts_;
    return true;
  }
  bool SetTimeouts(const Timeouts& timeouts) override {
    timeouts_ = timeouts;
    return true;
  }

  bool SetEventMask(std::uint32_t mask) override {
    event_mask_ = mask;
    return true;
  }

  bool Read(void* buffer, std::uint32_t count, std::uint32_t& received) override {
    received = 0;
    if (count == 0) return true;
    if (buffer == nullptr) return false;
    auto* out = static_cast<std::uint8_t*>(buffer);

    const Timeouts& t = timeouts_;
    const bool at_once = t.read_interval == kReturnAtOnce && t.read_total_multiplier == 0 && t.read_total_constant == 0;
    const bool use_interval = t.read_interval != 0 && t.read_interval != kReturnAtOnce;
    const std::uint64_t total_ms = std::uint64_t{t.read_total_multiplier} * count + t.read_total_constant;
    std::optional<TimePoint> total_deadline;
    if (total_ms > 0) total_deadline = SteadyClock::now() + std::chrono::milliseconds(total_ms);
    TimePoint last_byte{};
    bool hung_up = false;

    for (;;) {
      if (StopRequested()) return false;
      const ssize_t n = ::read(fd_, out + received, count - received);
      if (n > 0) {
        received += static_cast<std::uint32_t>(n);
        last_byte = SteadyClock::now();
        if (received == count) return true;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
      // Nothing waiting now.
      if (at_once) return true;
      if (hung_up) return false;  // the far end is gone: no byte will ever come

      std::optional<TimePoint> deadline = total_deadline;
      if (use_interval && received > 0) {
        const TimePoint interval_end = last_byte + std::chrono::milliseconds(t.read_interval);
        deadline = deadline ? std::min(*deadline, interval_end) : interval_end;
      }
      if (deadline && SteadyClock::now() >= *deadline) return true;

      pollfd p[2] = {{fd_, POLLIN, 0}, {StopWakeDescriptor(), POLLIN, 0}};
      const int r = ::poll(p, p[1].fd >= 0 ? 2 : 1, PollWaitMs(deadline));
      if (r < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (r > 0) {
        if ((p[0].revents & (POLLERR | POLLNVAL)) != 0) return false;
        if ((p[0].revents & POLLHUP) != 0) hung_up = true;
      }
    }
  }

  bool Write(const void* data, std::uint32_t count, std::uint32_t& written) override {
    written = 0;
    if (count == 0) return true;
    if (data == nullptr) return false;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const TimePoint deadline = SteadyClock::now() + std::chrono::milliseconds(WriteLimitMs(count));

    for (;;) {
      const ssize_t n = ::write(fd_, bytes + written, count - written);
      if (n > 0) {
        written += static_cast<std::uint32_t>(n);
        if (written == count) return Drain(deadline);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
      // The output queue is full: wait for room, but no longer than the write may take.
      // A write that runs out of time succeeds with what it wrote, as a port's does.
      if (SteadyClock::now() >= deadline) return true;
      pollfd p{fd_, POLLOUT, 0};
      const int r = ::poll(&p, 1, PollWaitMs(deadline));
      if (r < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (r > 0 && (p.revents & (POLLERR | POLLNVAL | POLLHUP)) != 0) return false;
    }
  }

  bool ClearErrorAndCount(std::uint32_t& waiting) override {
    waiting = 0;
    int queued = 0;
    if (::ioctl(fd_, FIONREAD, &queued) != 0) return false;
    waiting = queued > 0 ? static_cast<std::uint32_t>(queued) : 0;
    return true;
  }

  bool WaitForInput(std::uint32_t count, std::uint32_t ms) override {
    return WaitForInputBySteps(*this, count, ms, [this](std::uint32_t missing, std::uint32_t left) {
      const int stop_fd = StopWakeDescriptor();
      const int left_ms = static_cast<int>(std::min<std::uint32_t>(left, INT_MAX));
      // poll() on the port would report the bytes already there at once: the sleep is on the
      // stop request alone.
      if (missing > 0) {
        const auto missing_ms = static_cast<int>(std::min<std::uint64_t>(LineTimeMs(missing), INT_MAX));
        pollfd stop{stop_fd, POLLIN, 0};
        return ::poll(&stop, stop_fd >= 0 ? 1 : 0, std::min(left_ms, missing_ms)) >= 0 || errno == EINTR;
      }
      pollfd p[2] = {{fd_, POLLIN, 0}, {stop_fd, POLLIN, 0}};
      const int r = ::poll(p, stop_fd >= 0 ? 2 : 1, left_ms);
      if (r < 0) return errno == EINTR;
      // The far end gone with nothing left to read: no byte will come.
      return r == 0 || (p[0].revents & POLLIN) != 0 || (p[0].revents & (POLLERR | POLLNVAL | POLLHUP)) == 0;
    });
  }

  // Input is always discarded. Output only while some is still queued: what a write
  // returned with has left already (see Drain), and on a pty flushing the output would
  // throw away bytes that are on their way into the far end's input.
  bool Purge() override {
    if (::tcflush(fd_, TCIFLUSH) != 0) return false;
    int queued = 0;
    if (::ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued == 0) return true;
    return ::tcflush(fd_, TCOFLUSH) == 0;
  }

 private:
  // A write returns when its bytes have left the port, not when the kernel has them, so that
  // a purge right after it cannot discard them. Waits while the output queue empties, but no
  // longer than the write may take (a stalled line keeps its bytes queued, for a purge to
  // drop), then lets the last bytes leave the transmitter. False only when the line failed.
  bool Drain(TimePoint deadline) {
    for (;;) {
      int queued = 0;
      if (::ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= 0) break;
      if (SteadyClock::now() >= deadline) return true;
      // Sleep about the time the queued bytes take, in steps of at most 10 ms.
      const std::uint64_t baud = std::max<std::uint32_t>(settings_.baud_rate, 50);
      const std::uint64_t needed_ms = std::uint64_t{static_cast<std::uint32_t>(queued)} * 10 * 1000 / baud + 1;
      const int step_ms = std::min(PollWaitMs(deadline), static_cast<int>(std::min<std::uint64_t>(needed_ms, 10)));
      ::poll(nullptr, 0, step_ms);
    }
    while (::tcdrain(fd_) != 0) {
      if (errno != EINTR) return false;
    }
    return true;
  }

  // The time `bytes` bytes take on the line at its baud rate, rounded up, at least 1 ms.
  std::uint64_t LineTimeMs(std::uint32_t bytes) const {
    const std::uint64_t baud = std::max<std::uint32_t>(settings_.baud_rate, 50);
    const std::uint64_t bits = 1u + settings_.data_bits + (settings_.parity == Parity::None ? 0u : 1u) +
                               (settings_.stop_bits == StopBits::One ? 1u : 2u);
    return std::max<std::uint64_t>((std::uint64_t{bytes} * bits * 1000 + baud - 1) / baud, 1);
  }

  void SetModemLine(int line, bool on) { ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line); }

  // The write time-outs when set; otherwise twice the time the bytes take on the line at its
  // baud rate (start, data, parity and two stop bits per byte) plus a second, so a slow
  // line finishes and a stalled one does not hold the caller for ever.
  std::uint64_t WriteLimitMs(std::uint32_t count) const {
    const Timeouts& t = timeouts_;
    if (t.write_total_multiplier != 0 || t.write_total_constant != 0) {
      return std::uint64_t{t.write_total_multiplier} * count + t.write_total_constant;
    }
    const std::uint64_t baud = std::max<std::uint32_t>(settings_.baud_rate, 50);
    return 2 * (std::uint64_t{count} * 12 * 1000 / baud) + 1000;
  }

  int fd_;
  LineSettings settings_;
  Timeouts timeouts_;
  std::uint32_t event_mask_ = 0;
};

OpenError ErrorForErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case EIO:  // a port node whose hardware is absent
      return OpenError::NoSuchDevice;
    case EACCES:
    case EPERM: return OpenError::PermissionDenied;
    case EBUSY: return OpenError::Busy;
    default: return OpenError::Other;
  }
}

OpenFailure Failure(OpenError error, const std::string& path, int err) {
  return OpenFailure{error, path, std::strerror(err)};
}

}  // namespace

std::unique_ptr<SerialDevice> OpenTermiosDevice(const std::string& path, OpenFailure& failure) {
  failure = OpenFailure{};
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    failure = Failure(ErrorForErrno(err), path, err);
    return nullptr;
  }
  const auto fail = [&](OpenError error, int err) {
    ::close(fd);
    failure = Failure(error, path, err);
    return nullptr;
  };

  if (::isatty(fd) != 1) return fail(OpenError::NotASerialDevice, ENOTTY);
  // Exclusive use: the lock keeps out every program that locks as we do; TIOCEXCL keeps
  // out every other open (except a privileged one).
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    return fail(err == EWOULDBLOCK ? OpenError::Busy : OpenError::Other, err);
  }
  ::ioctl(fd, TIOCEXCL);

  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) {
    const int err = errno;
    return fail(ErrorForErrno(err), err);
  }
  MakeRaw(tio);
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
    const int err = errno;
    return fail(ErrorForErrno(err), err);
  }

  LineSettings initial;
  initial.baud_rate = BaudFor(::cfgetospeed(&tio));
  return std::make_unique<TermiosDevice>(fd, initial);
}

}  // namespace platform::internal
