// Shared between the serial backends inside platform/: not part of the interface.
#pragma once

#include <memory>
#include <string>

#include "platform/serial_device.h"

namespace platform::internal {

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
