// The serial trace: with FCI_TRACE=FILE every byte a device sends and receives is appended to
// FILE, one line per call (long transfers take several lines), for example
//   2025-03-04 10:15:02.481Z COM1 >> "#RE?\r"  23 52 45 3F 0D
//   2025-03-04 10:15:02.913Z COM1 << "RE=0\r\n"  52 45 3D 30 0D 0A
// ">>" is sent, "<<" received. Each block of lines goes out in one append, so traces of
// several devices in one file stay readable. A trace that cannot be written never
// disturbs the port.
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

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

class TracedDevice final : public SerialDevice {
 public:
  TracedDevice(std::unique_ptr<SerialDevice> inner, int fd, std::string label)
      : inner_(std::move(inner)), fd_(fd), label_(std::move(label)) {
    Note("-- opened");
  }
  ~TracedDevice() override {
    inner_.reset();
    Note("-- closed");
    ::close(fd_);
  }
  TracedDevice(const TracedDevice&) = delete;
  TracedDevice& operator=(const TracedDevice&) = delete;

  bool GetSettings(LineSettings& settings) override { return inner_->GetSettings(settings); }
  bool SetSettings(const LineSettings& settings) override { return inner_->SetSettings(settings); }
  bool SupportsIntervalTimeouts() override { return inner_->SupportsIntervalTimeouts(); }
  bool GetTimeouts(Timeouts& timeouts) override { return inner_->GetTimeouts(timeouts); }
  bool SetTimeouts(const Timeouts& timeouts) override { return inner_->SetTimeouts(timeouts); }
  bool SetEventMask(std::uint32_t mask) override { return inner_->SetEventMask(mask); }
  bool ClearErrorAndCount(std::uint32_t& waiting) override { return inner_->ClearErrorAndCount(waiting); }
  bool Purge() override { return inner_->Purge(); }

  bool Read(void* buffer, std::uint32_t count, std::uint32_t& received) override {
    const bool ok = inner_->Read(buffer, count, received);
    if (ok && received > 0 && received <= count) Bytes("<<", static_cast<const std::uint8_t*>(buffer), received);
    if (!ok) Note("<< read failed");
    return ok;
  }

  bool Write(const void* data, std::uint32_t count, std::uint32_t& written) override {
    const bool ok = inner_->Write(data, count, written);
    if (written > 0 && written <= count) Bytes(">>", static_cast<const std::uint8_t*>(data), written);
    if (!ok) {
      Note(">> write failed");
    } else if (written < count) {
      Note(">> write timed out after " + std::to_string(written) + " of " + std::to_string(count) + " bytes");
    }
    return ok;
  }

 private:
  void Bytes(const char* direction, const std::uint8_t* bytes, std::uint32_t count) {
    const std::string head = Timestamp() + ' ' + label_ + ' ' + direction + " \"";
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

  void Note(const std::string& what) { Append(Timestamp() + ' ' + label_ + ' ' + what + '\n'); }

  void Append(const std::string& block) {
    std::size_t done = 0;
    while (done < block.size()) {
      const ssize_t n = ::write(fd_, block.data() + done, block.size() - done);
      if (n <= 0) return;  // a full disk or a broken file ends this entry, never the port
      done += static_cast<std::size_t>(n);
    }
  }

  std::unique_ptr<SerialDevice> inner_;
  int fd_;
  std::string label_;
};

}  // namespace

std::unique_ptr<SerialDevice> WithTrace(std::unique_ptr<SerialDevice> device, const std::string& label) {
  if (!device) return device;
  const char* file = std::getenv("FCI_TRACE");
  if (file == nullptr || file[0] == '\0') return device;
  const int fd = ::open(file, kTraceOpenFlags, 0644);
  if (fd < 0) return device;
  return std::make_unique<TracedDevice>(std::move(device), fd, label);
}

}  // namespace platform::internal
