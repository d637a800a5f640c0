// The private fourth interface: the serial layer's record of why the last port open failed,
// and every byte of the module's ports handed to a sink of the host's.
#include <atomic>
#include <cstring>
#include <string>

#include "driver/calibrator_driver.h"
#include "platform/serial_device.h"

namespace {

// Hands the bytes of the module's ports to the host's sink. One per module, as the serial
// layer has one observer; it lives as long as the module, since a port may stay open (and
// report) after the driver object that set the sink is gone.
class SinkRelay final : public platform::SerialObserver {
 public:
  void Set(IDriverLineSink* sink) { sink_.store(sink); }
  void Sent(const std::uint8_t* bytes, std::uint32_t count) override {
    if (IDriverLineSink* sink = sink_.load()) sink->Sent(bytes, count);
  }
  void Received(const std::uint8_t* bytes, std::uint32_t count) override {
    if (IDriverLineSink* sink = sink_.load()) sink->Received(bytes, count);
  }

 private:
  std::atomic<IDriverLineSink*> sink_{nullptr};
};

SinkRelay& Relay() {
  static SinkRelay relay;
  return relay;
}

void CopyCut(const std::string& text, char* buffer, ULONG size) {
  if (buffer == nullptr || size == 0) return;
  const std::size_t length = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

tagFCILINEOPEN KindOf(platform::OpenError error) {
  switch (error) {
    case platform::OpenError::None: return FCI_LINE_OPENED;
    case platform::OpenError::NoSuchDevice: return FCI_LINE_NO_SUCH_DEVICE;
    case platform::OpenError::Busy: return FCI_LINE_BUSY;
    case platform::OpenError::PermissionDenied: return FCI_LINE_PERMISSION_DENIED;
    case platform::OpenError::NotASerialDevice: return FCI_LINE_NOT_A_SERIAL_DEVICE;
    case platform::OpenError::Other: break;
  }
  return FCI_LINE_OTHER;
}

}  // namespace

HRESULT CCalibratorDriver::GetOpenFailure(tagFCILINEOPEN* kind, char* device, ULONG device_size, char* detail,
                                          ULONG detail_size) {
  if (kind == nullptr) return E_POINTER;
  const platform::OpenFailure failure = platform::LastOpenFailure();
  *kind = KindOf(failure.error);
  CopyCut(failure.device_path, device, device_size);
  CopyCut(failure.detail, detail, detail_size);
  return S_OK;
}

HRESULT CCalibratorDriver::WatchLine(IDriverLineSink* sink) {
  Relay().Set(sink);
  platform::SetSerialObserver(sink != nullptr ? &Relay() : nullptr);
  return S_OK;
}
