// fci id: opens a session, reads the instrument's identity and closes the session.
#include <iostream>

#include "host/commands.h"
#include "host/instrument_client.h"
#include "host/status_names.h"

namespace host {
namespace {

// Ends with exit code 1 when the driver object cannot be created, the session does not open or
// GetId fails.
int Identify(const InstrumentOptions& options) {
  InstrumentClient client(options);
  if (!client.Create()) return 1;
  ICalibratorInfo* info = client.info();

  LONG session = 0;
  LONG capabilities = 0;
  tagFCISTATUS open_status = FCI_FAILED;
  info->Open(options.port, &session, &capabilities, &open_status);
  client.Report("Open", open_status);
  // FCI_REVISION_ERROR counts as an open session, so the identity is still read and Close still
  // runs. The status is printed on the "open" line, and the exit code can still be 0.
  const bool opened = open_status == FCI_OK || open_status == FCI_REVISION_ERROR;
  if (!opened) {
    client.ClearProgress();
    std::cout << "session: " << session << "\n";
    std::cout << "open: " << StatusName(open_status) << "\n";
    client.ExplainOpenFailure();
    return 1;
  }

  LPWSTR manufacturer = nullptr, model = nullptr, serial = nullptr;
  // Starts as a failure, so a call that leaves it unwritten is not taken for success.
  tagFCISTATUS id_status = FCI_FAILED;
  info->GetId(session, &manufacturer, &model, &serial, &id_status);
  client.Report("GetId", id_status);
  client.ClearProgress();
  std::cout << "manufacturer: " << TakeWideString(manufacturer) << "\n";
  std::cout << "model: " << TakeWideString(model) << "\n";
  std::cout << "serial: " << TakeWideString(serial) << "\n";
  std::cout << "session: " << session << "\n";
  std::cout << "open: " << StatusName(open_status) << "\n";

  // Close's status is passed to Report but does not change the exit code, which rests on GetId
  // alone.
  tagFCISTATUS close_status = FCI_FAILED;
  info->Close(session, &close_status);
  client.Report("Close", close_status);
  return id_status == FCI_OK ? 0 : 1;
}

}  // namespace

void AddIdCommand(CLI::App& app, int& exit_code) {
  // Static because the callback runs after this function has returned and still reads the parsed
  // values.
  static InstrumentOptions options;
  CLI::App* id = app.add_subcommand("id", "open a session and print the instrument's identity");
  AddInstrumentOptions(*id, options);
  id->callback([&exit_code] { exit_code = Identify(options); });
}

}  // namespace host
