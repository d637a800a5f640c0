// fci id [--json]: opens a session, reads the instrument's identity and closes the session.
// An identity that did not read ("Unknown") or a firmware older than the driver works with is
// a failure.
#include <iostream>

#include "host/cli/commands.h"
#include "host/cli/exit_codes.h"
#include "host/cli/instrument_options.h"
#include "host/instrument/instrument_client.h"
#include "host/instrument/instrument_session.h"
#include "host/results/json_output.h"
#include "host/instrument/line_watch.h"
#include "host/results/status_names.h"

namespace host {
namespace {

// The driver's word for a field it could not read.
constexpr const char* kUnread = "Unknown";

// Session and driver failures end the command before anything is printed. Past that point the
// whole identity is printed first and judged afterwards, so a run that exits with a failure still
// shows what was read.
int Identify(const InstrumentOptions& options, bool json) {
  InstrumentClient client(options);
  if (!client.Create()) return kExitNoDriver;
  InstrumentSession session(client, options.port);
  if (!session.opened()) {
    client.ExplainOpenFailure(session.open_status());
    return kExitNoSession;
  }
  LPWSTR manufacturer_text = nullptr, model_text = nullptr, serial_text = nullptr;
  // Starts as a failure, so a GetId that returns without setting it cannot pass for a good read.
  tagFCISTATUS status = FCI_FAILED;
  client.info()->GetId(session.id(), &manufacturer_text, &model_text, &serial_text, &status);
  client.Report("GetId", status);
  const std::string manufacturer = TakeWideString(manufacturer_text);
  const std::string model = TakeWideString(model_text);
  const std::string serial = TakeWideString(serial_text);
  // GetId has no firmware field; the revision comes from what the client's watch picked up. With
  // nothing picked up it is the empty string, which becomes null in the JSON and drops the line
  // from the text.
  const auto reported = client.watch().Identity();
  const std::string firmware = reported ? reported->firmware : "";
  client.ClearProgress();

  // A good status is not enough: FCI_OK with the serial "Unknown" still gives accepted false and
  // kExitFailed. The manufacturer is not tested.
  const bool unread = status != FCI_OK || model == kUnread || serial == kUnread;
  const bool too_old = session.open_status() == FCI_REVISION_ERROR;
  if (json) {
    nlohmann::ordered_json document = VersionedDocument("id");
    document["port"] = "COM" + std::to_string(options.port);
    document["manufacturer"] = manufacturer;
    document["model"] = model;
    document["serial"] = serial;
    document["firmware"] = firmware.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(firmware);
    document["minimum_firmware"] = MinimumFirmware();
    document["accepted"] = !unread && !too_old;
    document["open_status"] = StatusName(session.open_status());
    std::cout << JsonText(document);
  } else {
    std::cout << "manufacturer: " << manufacturer << "\n";
    std::cout << "model: " << model << "\n";
    std::cout << "serial: " << serial << "\n";
    if (!firmware.empty()) std::cout << "firmware: " << firmware << "\n";
    std::cout << "session: " << session.id() << "\n";
    std::cout << "open: " << StatusName(session.open_status()) << "\n";
  }
  // Tested before the read status, so firmware that is too old decides the exit code even when the
  // identity did not read either.
  if (too_old) {
    ExplainOldFirmware(client);
    return kExitNoSession;
  }
  if (status != FCI_OK) {
    client.Fail("the identity could not be read", status);
    return kExitFailed;
  }
  // The status is FCI_OK here, so the model or the serial is "Unknown"; when both are, the message
  // names the model.
  if (unread) {
    std::cerr << "fci: the instrument's " << (model == kUnread ? "model" : "serial number")
              << " did not come back readable (line noise?); check the cable and try again\n";
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace

void AddIdCommand(CLI::App& app, int& exit_code) {
  // Static because the callback runs during parsing, after this function has returned. The
  // caller's exit_code is held by reference and has to live that long too.
  static InstrumentOptions options;
  static bool json = false;
  CLI::App* id = app.add_subcommand("id", "open a session and print the instrument's identity");
  AddInstrumentOptions(*id, options);
  id->add_flag("--json", json, "print the identity as JSON");
  id->callback([&exit_code] { exit_code = Identify(options, json); });
}

}  // namespace host
