// Shared between the serial backends inside platform/: not part of the interface.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/serial_device.h"
#include "platform/stop_request.h"

namespace platform {
class SerialLock;
}

namespace platform::internal {

// A device that passes every call to the device inside it; wrappers override what they add.
class ForwardingDevice : public SerialDevice {
 public:
  explicit ForwardingDevice(std::unique_ptr<SerialDevice> inner) : inner_(std::move(inner)) {}

  bool GetSettings(LineSettings& settings) override { return inner_->GetSettings(settings); }
  bool SetSettings(const LineSettings& settings) override { return inner_->SetSettings(settings); }
  bool SupportsIntervalTimeouts() override { return inner_->SupportsIntervalTimeouts(); }
  bool GetTimeouts(Timeouts& timeouts) override { return inner_->GetTimeouts(timeouts); }
  bool SetTimeouts(const Timeouts& timeouts) override { return inner_->SetTimeouts(timeouts); }
  bool SetEventMask(std::uint32_t mask) override { return inner_->SetEventMask(mask); }
  bool Read(void* buffer, std::uint32_t count, std::uint32_t& received) override {
    return inner_->Read(buffer, count, received);
  }
  bool Write(const void* data, std::uint32_t count, std::uint32_t& written) override {
    return inner_->Write(data, count, written);
  }
  bool ClearErrorAndCount(std::uint32_t& waiting) override { return inner_->ClearErrorAndCount(waiting); }
  bool WaitForInput(std::uint32_t count, std::uint32_t ms) override { return inner_->WaitForInput(count, ms); }
  bool Purge() override { return inner_->Purge(); }

 protected:
  std::unique_ptr<SerialDevice> inner_;
};

// The wait for input of a system backend, on the steady clock: counts the bytes waiting and,
// while fewer than `count` (at least one) are there and `ms` have not passed, lets
// `step(missing, left_ms)` wait (`left_ms` at least 1). With `missing` 0 the step waits for the
// first byte to come; otherwise it sleeps about the time `missing` bytes take on the line, since
// a wake-up for each of them would be wasted: the bytes still missing, or all but one of them
// when none is there yet. A stop request ends the wait. False when the count or a step failed.
template <typename Step>
bool WaitForInputBySteps(SerialDevice& device, std::uint32_t count, std::uint32_t ms, Step&& step) {
  using Steady = std::chrono::steady_clock;
  const Steady::time_point deadline = Steady::now() + std::chrono::milliseconds(ms);
  count = std::max<std::uint32_t>(count, 1);
  for (;;) {
    if (StopRequested()) return true;
    std::uint32_t waiting = 0;
    if (!device.ClearErrorAndCount(waiting)) return false;
    if (waiting >= count) return true;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Steady::now()).count();
    if (left <= 0) return true;
    const auto left_ms = static_cast<std::uint32_t>(std::min<decltype(left)>(left, 0xFFFFFFFEu));
    const std::uint32_t missing = waiting > 0 ? count - waiting : count - 1;
    if (!step(missing, left_ms)) return false;
  }
}

// Keeps `lock` (the port's lock file) for as long as the device is open.
std::unique_ptr<SerialDevice> WithSerialLock(std::unique_ptr<SerialDevice> device, std::unique_ptr<SerialLock> lock);

// A loop device to the peer attached to `port_name`, or null when none is attached.
std::unique_ptr<SerialDevice> OpenAttachedLoop(const std::string& port_name);

// Wraps a device so that every byte in both directions is written to the trace file named by
// FCI_TRACE; returns the device unchanged when the variable is not set.
std::unique_ptr<SerialDevice> WithTrace(std::unique_ptr<SerialDevice> device, const std::string& label);

// Passes the device's read and write calls through the serial failure points
// (failure_points.h); returns null for a null device.
std::unique_ptr<SerialDevice> WithFailurePoints(std::unique_ptr<SerialDevice> device);

// Records why an open failed, for LastOpenFailure().
void SetLastOpenFailure(OpenFailure failure);

// " (the system's words)", or nothing when the failure has none.
std::string FailureDetail(const OpenFailure& failure);

// Opens a device of the system's own (termios, or the system's communications port) by its
// path or name, records the outcome for LastOpenFailure() and wraps the device in the trace.
// Each backend has one.
std::unique_ptr<SerialDevice> OpenSystemDevice(const std::string& path, const std::string& label);

}  // namespace platform::internal
