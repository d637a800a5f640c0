// The serial failure points: every device a port opens passes its read and write calls
// through here, so that a test can make the Nth of them fail as a broken cable or driver
// would (see failure_points.h). Everything else goes straight to the device.
#include <memory>
#include <utility>

#include "platform/failure_points.h"
#include "platform/serial_internal.h"

namespace platform::internal {
namespace {

class FailingDevice final : public ForwardingDevice {
 public:
  using ForwardingDevice::ForwardingDevice;

  bool Read(void* buffer, std::uint32_t count, std::uint32_t& received) override {
    if (ShouldFail(FailurePoint::SerialRead)) {
      received = 0;
      return false;
    }
    return inner_->Read(buffer, count, received);
  }
  bool Write(const void* data, std::uint32_t count, std::uint32_t& written) override {
    if (ShouldFail(FailurePoint::SerialWrite)) {
      written = 0;
      return false;
    }
    return inner_->Write(data, count, written);
  }
};

}  // namespace

std::unique_ptr<SerialDevice> WithFailurePoints(std::unique_ptr<SerialDevice> device) {
  if (!device) return device;
  return std::make_unique<FailingDevice>(std::move(device));
}

}  // namespace platform::internal
