// The serial failure points: every device a port opens passes its read and write calls
// through here, so that a test can make the Nth of them fail as a broken cable or driver
// would (see failure_points.h). Everything else goes straight to the device.
#include <memory>
#include <utility>

#include "platform/failure_points.h"
#include "platform/serial_internal.h"

namespace platform::internal {
namespace {

class FailingDevice final : public SerialDevice {
 public:
  explicit FailingDevice(std::unique_ptr<SerialDevice> inner) : inner_(std::move(inner)) {}

  bool GetSettings(LineSettings& settings) override { return inner_->GetSettings(settings); }
  bool SetSettings(const LineSettings& settings) override { return inner_->SetSettings(settings); }
  bool SupportsIntervalTimeouts() override { return inner_->SupportsIntervalTimeouts(); }
  bool GetTimeouts(Timeouts& timeouts) override { return inner_->GetTimeouts(timeouts); }
  bool SetTimeouts(const Timeouts& timeouts) override { return inner_->SetTimeouts(timeouts); }
  bool SetEventMask(std::uint32_t mask) override { return inner_->SetEventMask(mask); }
  bool ClearErrorAndCount(std::uint32_t& waiting) override { return inner_->ClearErrorAndCount(waiting); }
  bool Purge() override { return inner_->Purge(); }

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

 private:
  std::unique_ptr<SerialDevice> inner_;
};

}  // namespace

std::unique_ptr<SerialDevice> WithFailurePoints(std::unique_ptr<SerialDevice> device) {
  if (!device) return device;
  return std::make_unique<FailingDevice>(std::move(device));
}

}  // namespace platform::internal
