// What every fci subcommand that talks to an instrument shares: the port, class and verbosity it
// was given, creating the driver object through activation, and reporting each call.
#pragma once

#include <string>

#include "fci/fci.h"
#include "host/instrument/busy_indicator.h"
#include "host/instrument/driver_line.h"
#include "host/instrument/line_watch.h"

namespace host {

struct InstrumentOptions {
  int port = 1;
  std::string class_name = "Varek.HVC740";
  bool verbose = false;
};

// The driver object of one subcommand run, released (and the module unloaded when it allows)
// when the client goes.
class InstrumentClient {
 public:
  explicit InstrumentClient(const InstrumentOptions& options);
  ~InstrumentClient();
  InstrumentClient(const InstrumentClient&) = delete;
  InstrumentClient& operator=(const InstrumentClient&) = delete;

  // Creates the object of --class; false (with the reason on standard error) when it cannot.
  bool Create();
  const InstrumentOptions& options() const { return options_; }
  ICalibratorInfo* info() const { return info_; }
  // Another interface of the driver object, with a reference of its own that the caller
  // releases; null when the object does not have it.
  template <typename Interface>
  Interface* Query(REFIID iid) const {
    void* out = nullptr;
    if (info_->QueryInterface(iid, &out) != S_OK) return nullptr;
    return static_cast<Interface*>(out);
  }

  // Erases the progress line before output is printed.
  void ClearProgress() { busy_.Clear(); }
  // Names the step the progress line shows from now on.
  void SetStep(std::string step) { busy_.SetStep(std::move(step)); }
  // Prints "Open: FCI_OK" when --verbose was given.
  void Report(const char* call, tagFCISTATUS status);
  // After an Open that gave `status`: what failed, why (the port, or what came back from the
  // instrument) and what to check, on standard error.
  void ExplainOpenFailure(tagFCISTATUS status);
  // Prints "fci: WHAT: SENTENCE" on standard error (with the status name under --verbose).
  void Fail(const std::string& what, tagFCISTATUS status);
  // What the instrument sent since the session began to open, as the driver's port saw it.
  const LineWatch& watch() const { return watch_; }
  void ClearWatch() { watch_.Clear(); }
  // Whether the driver lends its line to the watch (its private IDriverLine); without it the
  // watch sees nothing.
  bool SeesLine() const { return line_ != nullptr; }

 private:
  InstrumentOptions options_;
  BusyIndicator busy_;
  LineWatch watch_;
  LineWatchSink sink_{watch_};
  ICalibratorInfo* info_ = nullptr;
  IDriverLine* line_ = nullptr;
};

// A task-allocated wide string from the driver as 8-bit text (each character of code below
// 256 becomes that byte), freed; empty for null.
std::string TakeWideString(LPWSTR text);

}  // namespace host
