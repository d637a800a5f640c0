/*
 * Turns the driver's private line interface into host types. QueryDriverLine fetches the interface
 * from a driver object, and DriverOpenFailure asks it for the last open failure and translates the
 * answer. A null line is accepted and gives nullopt, so the result of the first can go straight
 * into the second.
 */
#include "host/instrument/driver_line.h"

namespace host {

IDriverLine* QueryDriverLine(IUnknown* object) {
  void* out = nullptr;
  if (object == nullptr || object->QueryInterface(IID_IDriverLine, &out) != S_OK) return nullptr;
  return static_cast<IDriverLine*>(out);
}

std::optional<platform::OpenFailure> DriverOpenFailure(IDriverLine* line) {
  if (line == nullptr) return std::nullopt;
  tagFCILINEOPEN kind = FCI_LINE_OPENED;
  char device[260] = {};
  char detail[512] = {};
  // Anything but S_OK, other success codes included, counts as no answer, which differs from an
  // answer with error None.
  if (line->GetOpenFailure(&kind, device, sizeof device, detail, sizeof detail) != S_OK) return std::nullopt;
  platform::OpenFailure failure;
  switch (kind) {
    case FCI_LINE_OPENED: failure.error = platform::OpenError::None; break;
    case FCI_LINE_NO_SUCH_DEVICE: failure.error = platform::OpenError::NoSuchDevice; break;
    case FCI_LINE_BUSY: failure.error = platform::OpenError::Busy; break;
    case FCI_LINE_PERMISSION_DENIED: failure.error = platform::OpenError::PermissionDenied; break;
    case FCI_LINE_NOT_A_SERIAL_DEVICE: failure.error = platform::OpenError::NotASerialDevice; break;
    // A kind this switch does not know still counts as a failed open.
    default: failure.error = platform::OpenError::Other; break;
  }
  // The buffers end with a NUL whatever the driver wrote.
  device[sizeof device - 1] = '\0';
  detail[sizeof detail - 1] = '\0';
  failure.device_path = device;
  failure.detail = detail;
  return failure;
}

}  // namespace host
