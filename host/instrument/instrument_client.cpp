/*
 * Holds the driver object for one subcommand run and prints what happens to it on standard error.
 * Create has to succeed before anything uses info() or Query, which calls through the pointer
 * unchecked. The line interface is optional: without it the watch stays empty and the open failure
 * is unknown.
 */
#include "host/instrument/instrument_client.h"

#include <iostream>

#include "host/instrument/driver_activation.h"
#include "host/instrument/open_failure.h"
#include "host/instrument/hresult_text.h"
#include "host/results/status_names.h"
#include "host/instrument/status_text.h"
#include "platform/activation.h"
#include "platform/task_memory.h"

namespace host {

InstrumentClient::InstrumentClient(const InstrumentOptions& options) : options_(options) {}

InstrumentClient::~InstrumentClient() {
  // The watch ends before the module may go: its ports report to nothing from now on.
  if (line_ != nullptr) {
    static_cast<void>(line_->WatchLine(nullptr));
    line_->Release();
  }
  line_ = nullptr;
  // Both references are given up before the unused libraries are freed, so this client no longer
  // holds the object by then.
  if (info_ != nullptr) info_->Release();
  info_ = nullptr;
  platform::FreeUnusedLibraries();
}

bool InstrumentClient::Create() {
  const DriverActivation activation = ActivateDriver(options_.class_name);
  if (activation.info == nullptr) {
    std::cerr << "fci: " << activation.message << (options_.verbose ? " (" + HResultText(activation.hr) + ")" : "")
              << "\n";
    if (!activation.advice.empty()) std::cerr << "fci: " << activation.advice << "\n";
    return false;
  }
  // The reference that came with the activation is kept here and released by the destructor.
  info_ = activation.info;
  // Every byte of the driver's port reaches the watch, as the driver's own serial layer sees it.
  line_ = QueryDriverLine(info_);
  if (line_ != nullptr) static_cast<void>(line_->WatchLine(&sink_));
  return true;
}

void InstrumentClient::Report(const char* call, tagFCISTATUS status) {
  // Returns before the progress line is cleared, so a quiet run keeps it on screen.
  if (!options_.verbose) return;
  busy_.Clear();
  std::cerr << call << ": " << StatusName(status) << "\n";
}

void InstrumentClient::ExplainOpenFailure(tagFCISTATUS status) {
  busy_.Clear();
  const std::optional<platform::OpenFailure> failure = DriverOpenFailure(line_);
  // The host:: is needed: inside the class the plain name finds this member, not the free
  // function.
  for (const std::string& line : host::ExplainOpenFailure(status, options_.port, watch_, failure, options_.verbose)) {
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
  // Code 0xB0 becomes the byte B0, while 0x2126 does not fit and becomes '?'.
  for (const WCHAR* c = text; *c != 0; ++c) narrow += *c < 256 ? static_cast<char>(*c) : '?';
  CoTaskMemFree(text);
  return narrow;
}

}  // namespace host
