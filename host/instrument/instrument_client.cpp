#include "host/instrument/instrument_client.h"

#include <iostream>

#include "host/instrument/hresult_text.h"
#include "host/results/status_names.h"
#include "host/instrument/status_text.h"
#include "platform/activation.h"
#include "platform/serial_device.h"
#include "platform/task_memory.h"

namespace host {

InstrumentClient::InstrumentClient(const InstrumentOptions& options) : options_(options) {
  platform::SetSerialObserver(&watch_);
}

InstrumentClient::~InstrumentClient() {
  if (info_ != nullptr) info_->Release();
  info_ = nullptr;
  platform::FreeUnusedLibraries();
  // The module is gone and its port with it: nothing reports to the watch any more.
  platform::SetSerialObserver(nullptr);
}

bool InstrumentClient::Create() {
  void* out = nullptr;
  const platform::ActivationResult result =
      platform::CreateInstance(options_.class_name, nullptr, IID_ICalibratorInfo, &out);
  if (!result.ok()) {
    std::cerr << "fci: " << result.message << (options_.verbose ? " (" + HResultText(result.hr) + ")" : "") << "\n";
    if (result.hr == REGDB_E_CLASSNOTREG) std::cerr << "fci: register the driver with 'fci register'\n";
    return false;
  }
  info_ = static_cast<ICalibratorInfo*>(out);
  return true;
}

void InstrumentClient::Report(const char* call, tagFCISTATUS status) {
  if (!options_.verbose) return;
  busy_.Clear();
  std::cerr << call << ": " << StatusName(status) << "\n";
}

void InstrumentClient::ExplainOpenFailure(tagFCISTATUS status) {
  busy_.Clear();
  const std::string com = "COM" + std::to_string(options_.port);
  std::cerr << "fci: no session on " << com << ": " << StatusText(status, options_.verbose) << "\n";
  if (options_.port < 1 || options_.port > 9) {
    std::cerr << "fci: the ports are COM1 to COM9 (--port 1 to 9)\n";
    return;
  }
#if !FCI_HOST_SEES_DRIVER_LINE
  // The module keeps its own copy of the serial layer here: neither why its port failed to
  // open nor what came back reaches this program, so it must not guess between the two.
  if (status != FCI_COMM_ERROR) return;
  std::cerr << "fci: " << com << ": the driver runs the port inside its own module on this system, so fci cannot "
            << "tell whether the port did not open or no instrument answered.\n"
            << "fci: check that " << com << " exists and no other program holds it (Device Manager), that the "
            << "calibrator is switched on with its battery charged and the cable plugged in at both ends, and "
            << "that the calibrator's port is " << com << " (--port 1 to 9).\n";
  return;
#endif
  const platform::OpenFailure& failure = platform::LastOpenFailure();
  if (failure.error != platform::OpenError::None) {
    std::cerr << "fci: " << com << ": " << platform::DescribeOpenFailure(failure) << "\n";
    return;
  }
  if (status != FCI_COMM_ERROR && status != FCI_REVISION_ERROR) return;
  for (const std::string& line : ExplainNoSession(watch_, options_.port, platform::DevicePathForPort(com))) {
    std::cerr << "fci: " << line << "\n";
  }
}

void InstrumentClient::Fail(const std::string& what, tagFCISTATUS status) {
  busy_.Clear();
  std::cerr << "fci: " << what << ": " << StatusText(status, options_.verbose) << "\n";
}

std::string TakeWideString(LPWSTR text) {
  std::string narrow;
  if (text == nullptr) return narrow;
  for (const WCHAR* c = text; *c != 0; ++c) narrow += *c < 256 ? static_cast<char>(*c) : '?';
  CoTaskMemFree(text);
  return narrow;
}

}  // namespace host
