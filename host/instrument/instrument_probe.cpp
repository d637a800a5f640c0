/*
 * Opens a serial device directly, without the driver, and asks it up to three fixed questions. Ask
 * sends one question and returns the line that answers it, while adding the raw bytes to a shared
 * `heard` string. ProbeDevice judges from `heard` whether anything is there at all, and takes
 * model, firmware and serial number from the returned lines.
 */
#include "host/instrument/instrument_probe.h"

#include <memory>

#include "host/instrument/line_watch.h"
#include "platform/serial_device.h"

namespace host {
namespace {

constexpr std::uint32_t kFirstReplyMs = 1000;  // as the driver's own probe waits
constexpr std::uint32_t kReplyMs = 400;
constexpr std::uint32_t kByteGapMs = 100;

// One command and the line that answers it (without its line end), empty when none came.
std::string Ask(platform::SerialDevice& device, const char* command, std::uint32_t wait_ms, std::string& heard) {
  std::uint32_t written = 0;
  const std::string text = std::string("#") + command + "\r";
  // Purged before each question, so that a late answer to the previous one is not read as the
  // answer to this one.
  device.Purge();
  if (!device.Write(text.data(), static_cast<std::uint32_t>(text.size()), written)) return {};
  device.SetTimeouts({kByteGapMs, 0, wait_ms, 0, 0});
  std::string reply;
  char buffer[128];
  // At most eight reads of 128 bytes, 1024 in all, so a device that keeps sending without a line
  // feed cannot hold the probe forever.
  for (int reads = 0; reads < 8; ++reads) {
    std::uint32_t got = 0;
    if (!device.Read(buffer, sizeof buffer, got) || got == 0) break;
    reply.append(buffer, got);
    if (reply.find('\n') != std::string::npos) break;
  }
  // Bytes count as heard even when they form no whole line. The size is checked before the append,
  // so the text can grow past 64.
  if (heard.size() < 64) heard += reply;
  // Without "\r\n" the reply is treated as incomplete and comes back empty.
  const std::size_t end = reply.find("\r\n");
  return end == std::string::npos ? std::string() : reply.substr(0, end);
}

}  // namespace

ProbeResult ProbeDevice(const std::string& path) {
  ProbeResult result;
  std::unique_ptr<platform::SerialDevice> device = platform::OpenSerialDevicePath(path);
  if (!device) {
    result.open_failure = platform::DescribeOpenFailure(platform::LastOpenFailure());
    return result;
  }
  result.opened = true;
  platform::LineSettings settings;
  device->GetSettings(settings);
  if (platform::ParseModeText("9600,N,8,1", settings)) device->SetSettings(settings);

  std::string heard;
  // The returned line is ignored, since any byte in `heard` is enough to go on. Silence ends the
  // probe with opened true and answered false.
  Ask(*device, "RE?", kFirstReplyMs, heard);
  if (heard.empty()) return result;
  const std::string identity = Ask(*device, "RI?", kReplyMs, heard);
  const std::string serial = Ask(*device, "SN?", kReplyMs, heard);
  result.answered = true;
  result.first_bytes = Quoted(heard);
  if (const std::size_t at = identity.find("RI="); at != std::string::npos) {
    const std::size_t comma = identity.find(',', at);
    if (comma != std::string::npos) {
      // In "RI=HVC740,V3" the comma is at 9, so the model is the 6 characters from 3 and the
      // firmware is "V3". Without a comma both stay unset.
      result.model = identity.substr(at + 3, comma - at - 3);
      result.firmware = identity.substr(comma + 1);
    }
  }
  if (const std::size_t at = serial.find("SN="); at != std::string::npos) result.serial = serial.substr(at + 3);
  return result;
}

}  // namespace host
