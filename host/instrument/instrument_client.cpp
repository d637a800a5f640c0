#include "host/instrument/instrument_client.h"

#include <iostream>

#include "host/client/driver_activation.h"
#include "host/client/open_failure.h"
#include "host/instrument/hresult_text.h"
#include "host/results/status_names.h"
#include "host/client/status_text.h"
#include "platform/activation.h"
#include "platform/serial_device.h"
#include "platform/task_memory.h"

namespace host {

void AddInstrumentOptions(CLI::App& command, InstrumentOptions& options) {
  // "COM1", "com1" and "1" name the same port.
  const CLI::Validator port_name(
      [](std::string& text) {
        if (text.size() > 3 && (text.compare(0, 3, "COM") == 0 || text.compare(0, 3, "com") == 0)) text.erase(0, 3);
        return std::string();
      },
      "", "");
  command.add_option("--port", options.port, "serial port: 1 to 9 or COM1 to COM9")
      ->transform(port_name)
      ->check(CLI::Range(1, 9))
      ->capture_default_str();
  AddDriverOptions(command, options);
}

void AddDriverOptions(CLI::App& command, InstrumentOptions& options) {
  command.add_option("--class", options.class_name, "ProgID or CLSID of the driver class")->capture_default_str();
  command.add_flag("--verbose", options.verbose, "print the FCI status of every call");
}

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
  const DriverActivation activation = ActivateDriver(options_.class_name);
  if (activation.info == nullptr) {
    std::cerr << "fci: " << activation.message << (options_.verbose ? " (" + HResultText(activation.hr) + ")" : "")
              << "\n";
    if (!activation.advice.empty()) std::cerr << "fci: " << activation.advice << "\n";
    return false;
  }
  info_ = activation.info;
  return true;
}

void InstrumentClient::Report(const char* call, tagFCISTATUS status) {
  if (!options_.verbose) return;
  busy_.Clear();
  std::cerr << call << ": " << StatusName(status) << "\n";
}

void InstrumentClient::ExplainOpenFailure(tagFCISTATUS status) {
  busy_.Clear();
  for (const std::string& line : host::ExplainOpenFailure(status, options_.port, watch_, options_.verbose)) {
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
