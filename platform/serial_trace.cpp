// The serial trace: with FCI_TRACE=FILE every byte a device sends and receives is appended to
// FILE, one line per write and one per reply line received (long transfers take several
// lines), for example
//   2025-03-04 10:15:02.481Z COM1 >> "#RE?\r"  23 52 45 3F 0D
//   2025-03-04 10:15:02.913Z COM1 << "RE=0\r\n"  52 45 3D 30 0D 0A
// ">>" is sent, "<<" received. The driver reads a reply byte by byte; received bytes are held
// until a line feed, the next write, a failed read or the close, and stamped with the time
// the first of them came. Each block of lines goes out in one append, so traces of several
// devices in one file stay readable. A trace that cannot be written never disturbs the port.
// The same wrapper hands every byte to the process's serial observer, when one is set.
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/serial_internal.h"

namespace platform::internal {
namespace {

// The C runtime of Windows has these under other names: the trace is binary (no CR LF
// translation), and a child process does not inherit descriptors it did not ask for.
#if defined(_WIN32)
constexpr int kTraceOpenFlags = O_WRONLY | O_APPEND | O_CREAT | O_BINARY;
void UtcTime(const std::time_t* seconds, std::tm* utc) { ::gmtime_s(utc, seconds); }
#else
constexpr int kTraceOpenFlags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
void UtcTime(const std::time_t* seconds, std::tm* utc) { ::gmtime_r(seconds, utc); }
#endif

constexpr std::uint32_t kBytesPerLine = 32;
// Received bytes held for one trace entry at most; a longer run without a line feed is
// written in pieces of this size.
constexpr std::size_t kMaxHeldBytes = 1024;

std::atomic<SerialObserver*> g_observer{nullptr};
// Set by a host on its main thread before it opens a port; empty: FCI_TRACE.
std::string g_trace_file;

std::string Timestamp() {
  timeval tv{};
  ::gettimeofday(&tv, nullptr);
  std::tm utc{};
  const std::time_t seconds = tv.tv_sec;
  UtcTime(&seconds, &utc);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(tv.tv_usec / 1000));
  return text;
}

void AppendEscaped(std::string& out, const std::uint8_t* bytes, std::uint32_t count) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t b = bytes[i];
    switch (b) {
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      default:
        if (b >= 0x20 && b < 0x7F) {
          out += static_cast<char>(b);
        } else {
          out += "\\x";
          out += kHex[b >> 4];
          out += kHex[b & 0x0F];
        }
    }
  }
}

void AppendHex(std::string& out, const std::uint8_t* bytes, std::uint32_t count) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (std::uint32_t i = 0; i < count; ++i) {
    if (i > 0) out += ' ';
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 0x0F];
  }
}

class TracedDevice final : public ForwardingDevice {
 public:
  // `fd` is the trace file, or -1 when only the observer sees the bytes.
  TracedDevice(std::unique_ptr<SerialDevice> inner, int fd, std::string label)
      : ForwardingDevice(std::move(inner)), fd_(fd), label_(std::move(label)) {
    Note("-- opened");
  }
  ~TracedDevice() override {
    inner_.reset();
    FlushReceived();
    Note("-- closed");
    if (fd_ >= 0) ::close(fd_);
  }
  TracedDevice(const TracedDevice&) = delete;
  TracedDevice& operator=(const TracedDevice&) = delete;

  bool Read(void* buffer, std::uint32_t count, std::uint32_t& received) override {
    const bool ok = inner_->Read(buffer, count, received);
    if (ok && received > 0 && received <= count) {
      const auto* bytes = static_cast<const std::uint8_t*>(buffer);
      if (SerialObserver* observer = g_observer.load()) observer->Received(bytes, received);
      HoldReceived(bytes, received);
    }
    if (!ok) {
      FlushReceived();
      Note("<< read failed");
    }
    return ok;
  }

  bool Write(const void* data, std::uint32_t count, std::uint32_t& written) override {
    FlushReceived();
    const bool ok = inner_->Write(data, count, written);
    if (written > 0 && written <= count) {
      const auto* bytes = static_cast<const std::uint8_t*>(data);
      if (SerialObserver* observer = g_observer.load()) observer->Sent(bytes, written);
      Bytes(Timestamp(), ">>", bytes, written);
    }
    if (!ok) {
      Note(">> write failed");
    } else if (written < count) {
      Note(">> write timed out after " + std::to_string(written) + " of " + std::to_string(count) + " bytes");
    }
    return ok;
  }

 private:
  void HoldReceived(const std::uint8_t* bytes, std::uint32_t count) {
    if (fd_ < 0) return;
    for (std::uint32_t i = 0; i < count; ++i) {
      if (held_.empty()) held_since_ = Timestamp();
      held_ += static_cast<char>(bytes[i]);
      if (bytes[i] == '\n' || held_.size() >= kMaxHeldBytes) FlushReceived();
    }
  }

  void FlushReceived() {
    if (held_.empty()) return;
    Bytes(held_since_, "<<", reinterpret_cast<const std::uint8_t*>(held_.data()),
          static_cast<std::uint32_t>(held_.size()));
    held_.clear();
  }

  void Bytes(const std::string& stamp, const char* direction, const std::uint8_t* bytes, std::uint32_t count) {
    if (fd_ < 0) return;
    const std::string head = stamp + ' ' + label_ + ' ' + direction + " \"";
    std::string block;
    for (std::uint32_t at = 0; at < count; at += kBytesPerLine) {
      const std::uint32_t n = count - at < kBytesPerLine ? count - at : kBytesPerLine;
      block += head;
      AppendEscaped(block, bytes + at, n);
      block += "\"  ";
      AppendHex(block, bytes + at, n);
      block += '\n';
    }
    Append(block);
  }

  void Note(const std::string& what) {
    if (fd_ >= 0) Append(Timestamp() + ' ' + label_ + ' ' + what + '\n');
  }

  void Append(const std::string& block) {
    std::size_t done = 0;
    while (done < block.size()) {
      const ssize_t n = ::write(fd_, block.data() + done, block.size() - done);
      if (n <= 0) return;  // a full disk or a broken file ends this entry, never the port
      done += static_cast<std::size_t>(n);
    }
  }

  int fd_;
  std::string label_;
  std::string held_;        // received bytes not yet written to the trace
  std::string held_since_;  // when the first of them came
};

}  // namespace

std::unique_ptr<SerialDevice> WithTrace(std::unique_ptr<SerialDevice> device, const std::string& label) {
  if (!device) return device;
  const std::string file = SerialTraceFile();
  int fd = -1;
  if (!file.empty()) fd = ::open(file.c_str(), kTraceOpenFlags, 0644);
  if (fd < 0 && g_observer.load() == nullptr) return device;
  return std::make_unique<TracedDevice>(std::move(device), fd, label);
}

}  // namespace platform::internal

namespace platform {

void SetSerialObserver(SerialObserver* observer) { internal::g_observer.store(observer); }

void SetSerialTraceFile(const std::string& path) { internal::g_trace_file = path; }

std::string SerialTraceFile() {
  if (!internal::g_trace_file.empty()) return internal::g_trace_file;
  const char* file = std::getenv("FCI_TRACE");
  return file == nullptr ? std::string() : std::string(file);
}

}  // namespace platform
