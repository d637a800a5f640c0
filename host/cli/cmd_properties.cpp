// fci properties: opens a session and shows the Calibrator Properties dialog at the terminal,
// closing the session after. fci driver-properties: shows the Driver Properties dialog, which
// needs no session. Both need a terminal on standard input and output, except on Windows,
// where the dialogs are the system's windows.
#include <iostream>

#include "host/cli/commands.h"
#include "host/cli/exit_codes.h"
#include "host/cli/instrument_options.h"
#include "host/instrument/instrument_client.h"
#include "host/instrument/instrument_session.h"
#include "host/results/status_names.h"
#include "platform/dialogs.h"
#include "platform/terminal.h"

namespace host {
namespace {

#if FCI_HOST_POSIX_COMMANDS
// The driver's dialogs drawn on this terminal for as long as it lives.
class TerminalDialogs {
 public:
  TerminalDialogs() : started_(platform::StartTerminalDialogs()) {}
  ~TerminalDialogs() { Stop(); }
  TerminalDialogs(const TerminalDialogs&) = delete;
  TerminalDialogs& operator=(const TerminalDialogs&) = delete;

  bool started() const { return started_; }
  void Stop() {
    if (started_) platform::StopTerminalDialogs();
    started_ = false;
  }

 private:
  bool started_;
};

bool HaveTerminal(const char* command) {
  if (platform::IsTerminal(platform::StandardStream::Input) && platform::IsTerminal(platform::StandardStream::Output))
    return true;
  std::cerr << "fci: " << command << " shows a dialog and needs a terminal on standard input and output; "
            << "nothing was shown (run it in a terminal, not from a pipe or a script)\n";
  return false;
}

#else
// On Windows the driver's dialogs are windows of the system's own, shown on the desktop:
// there is no terminal to ask for and nothing to start.
class TerminalDialogs {
 public:
  bool started() const { return true; }
};

bool HaveTerminal(const char*) { return true; }

#endif

int Refused(const char* command) {
  std::cerr << "fci: " << command << ": this terminal cannot show dialogs (check TERM); nothing was shown\n";
  return 1;
}

int ShowCalibratorProperties(const InstrumentOptions& options) {
  if (!HaveTerminal("properties")) return 1;
  InstrumentClient client(options);
  if (!client.Create()) return kExitNoDriver;
  InstrumentSession session(client, options.port);
  if (!session.opened()) {
    client.ExplainOpenFailure(session.open_status());
    return kExitNoSession;
  }
  client.ClearProgress();
  tagFCISTATUS status = FCI_FAILED;
  {
    TerminalDialogs dialogs;
    if (!dialogs.started()) return Refused("properties");
    client.info()->Properties(session.id(), &status);
  }
  client.Report("Properties", status);
  if (status != FCI_OK) {
    std::cerr << "fci: the calibrator's properties were not shown: " << StatusName(status) << "\n";
    return 1;
  }
  return 0;
}

int ShowDriverProperties(const InstrumentOptions& options) {
  if (!HaveTerminal("driver-properties")) return 1;
  InstrumentClient client(options);
  if (!client.Create()) return kExitNoDriver;
  tagFCISTATUS status = FCI_FAILED;
  {
    TerminalDialogs dialogs;
    if (!dialogs.started()) return Refused("driver-properties");
    client.info()->DriverProperties(&status);
  }
  client.Report("DriverProperties", status);
  if (status != FCI_OK) {
    std::cerr << "fci: the driver's properties were not shown: " << StatusName(status) << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

void AddPropertiesCommands(CLI::App& app, int& exit_code) {
  static InstrumentOptions properties_options;
  CLI::App* properties =
      app.add_subcommand("properties", "open a session and show the calibrator's properties at the terminal");
  AddInstrumentOptions(*properties, properties_options);
  properties->callback([&exit_code] { exit_code = ShowCalibratorProperties(properties_options); });

  static InstrumentOptions driver_options;
  CLI::App* driver = app.add_subcommand(
      "driver-properties", "show the driver's communication settings at the terminal and let them be changed");
  AddDriverOptions(*driver, driver_options);
  driver->callback([&exit_code] { exit_code = ShowDriverProperties(driver_options); });
}

}  // namespace host
