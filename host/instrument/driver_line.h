// The driver's own view of its serial line, through the private IDriverLine of the driver
// object: why its port did not open, and every byte on the port handed to a LineWatch. The
// same on every system, also where the module carries a serial layer of its own.
#pragma once

#include <optional>

#include "fci/driver_line.h"
#include "host/instrument/line_watch.h"
#include "platform/serial_device.h"

namespace host {

// Hands the bytes the driver's ports send and receive to a watch.
class LineWatchSink final : public IDriverLineSink {
 public:
  explicit LineWatchSink(LineWatch& watch) : watch_(watch) {}
  void STDMETHODCALLTYPE Sent(const BYTE* bytes, ULONG count) override { watch_.Sent(bytes, count); }
  void STDMETHODCALLTYPE Received(const BYTE* bytes, ULONG count) override { watch_.Received(bytes, count); }

 private:
  LineWatch& watch_;
};

// The object's IDriverLine, with a reference the caller releases; null when it has none (a
// driver of another maker).
IDriverLine* QueryDriverLine(IUnknown* object);

// Why the driver's last port open on this thread failed (error None when it did not); nullopt
// without `line`: the host cannot tell.
std::optional<platform::OpenFailure> DriverOpenFailure(IDriverLine* line);

}  // namespace host
