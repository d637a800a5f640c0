/*
 * Ties the command-line options to one driver object. Create activates the class the options name
 * and keeps its ICalibratorInfo pointer, which the destructor gives up. Report and
 * ExplainOpenFailure share the options and clear busy_ before they write to standard error.
 */
#include "host/instrument_client.h"

#include <iostream>

#include "host/hresult_text.h"
#include "host/status_names.h"
#include "platform/activation.h"
#include "platform/serial_device.h"
#include "platform/task_memory.h"

namespace host {

void AddInstrumentOptions(CLI::App& command, InstrumentOptions& options) {
  command.add_option("--port", options.port, "serial port number: COM<N>")->capture_default_str();
  AddDriverOptions(command, options);
}

void AddDriverOptions(CLI::App& command, InstrumentOptions& options) {
  command.add_option("--class", options.class_name, "ProgID or CLSID of the driver class")->capture_default_str();
  command.add_flag("--verbose", options.verbose, "print the FCI status of every call");
}

// The pointer is released before the libraries are freed, because a library whose object is still
// alive counts as in use and would stay loaded.
InstrumentClient::~InstrumentClient() {
  if (info_ != nullptr) info_->Release();
  info_ = nullptr;
  platform::FreeUnusedLibraries();
}

bool InstrumentClient::Create() {
  void* out = nullptr;
  const platform::ActivationResult result =
      platform::CreateInstance(options_.class_name, nullptr, IID_ICalibratorInfo, &out);
  if (!result.ok()) {
    std::cerr << "fci: " << result.message << " (" << HResultText(result.hr) << ")\n";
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

void InstrumentClient::ExplainOpenFailure() {
  busy_.Clear();
  // The range is tested first, so port 12 gets the range message and not the text of the last open
  // failure.
  if (options_.port < 1 || options_.port > 9) {
    std::cerr << "fci: the ports are COM1 to COM9 (--port 1 to 9)\n";
    return;
  }
  const platform::OpenFailure& failure = platform::LastOpenFailure();
  if (failure.error == platform::OpenError::None) return;
  std::cerr << "fci: COM" << options_.port << ": " << platform::DescribeOpenFailure(failure) << "\n";
}

// Takes ownership of `text`: it is freed here, so the caller must not touch it afterwards. Null
// gives an empty string. Units below 256 keep their value as one byte (0xB0 stays 0xB0) and larger
// ones become '?'.
std::string TakeWideString(LPWSTR text) {
  std::string narrow;
  if (text == nullptr) return narrow;
  for (const WCHAR* c = text; *c != 0; ++c) narrow += *c < 256 ? static_cast<char>(*c) : '?';
  CoTaskMemFree(text);
  return narrow;
}

}  // namespace host
