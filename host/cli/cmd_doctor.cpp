// fci doctor [--json]: the first command to run when something is off. For COM1 to COM9 and every
// serial device present (stable by-id names first): where it leads, whether it opens, and
// whether an instrument answers there (model, serial number, firmware, and whether this
// driver takes it), a few seconds per device.
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "host/cli/commands.h"
#include "host/cli/exit_codes.h"
#include "host/instrument/instrument_probe.h"
#include "host/instrument/line_watch.h"
#include "host/results/json_output.h"
#include "host/cli/serial_devices.h"
#include "platform/serial_device.h"

namespace host {
namespace {

namespace fs = std::filesystem;

std::string Canonical(const std::string& path) {
  std::error_code error;
  const fs::path resolved = fs::canonical(path, error);
  return error ? path : resolved.string();
}

// What was found at one port or device.
struct DeviceCheck {
  std::string label;  // "COM1" or "device"
  std::string path;
  std::string target;  // where the path leads
  std::string state;   // not_there, no_open, silent, no_identity, model_not_taken, firmware_too_old, accepted
  std::string detail;  // why it did not open, or the first bytes that came back
  ProbeResult probe;
  bool accepted() const { return state == "accepted"; }
};

DeviceCheck Examine(const std::string& label, const std::string& path) {
  DeviceCheck check{label, path, Canonical(path), "", "", {}};
  std::error_code error;
  if (!fs::exists(path, error)) {
    check.state = "not_there";
    return check;
  }
  check.probe = ProbeDevice(path);
  const ProbeResult& probe = check.probe;
  if (!probe.opened) {
    check.state = "no_open";
    check.detail = probe.open_failure;
  } else if (!probe.answered) {
    check.state = "silent";
  } else if (!probe.model) {
    check.state = "no_identity";
    check.detail = probe.first_bytes;
  } else if (!IsModelTaken(*probe.model)) {
    check.state = "model_not_taken";
  } else if (IsFirmwareTooOld(*probe.firmware)) {
    check.state = "firmware_too_old";
  } else {
    check.state = "accepted";
  }
  return check;
}

// One line about the device, and a line of what was found.
void Print(const DeviceCheck& check) {
  std::cout << check.label << "  " << check.path;
  if (check.target != check.path) std::cout << " -> " << check.target;
  const ProbeResult& probe = check.probe;
  if (check.state == "not_there") {
    std::cout << "\n    not there\n";
  } else if (check.state == "no_open") {
    std::cout << "\n    does not open: " << check.detail << "\n";
  } else if (check.state == "silent") {
    std::cout << "\n    opens; nothing answers (instrument off, cable out, or not this port)\n";
  } else if (check.state == "no_identity") {
    std::cout << "\n    opens; something answers but gives no identity: " << check.detail << "\n";
  } else {
    std::cout << "\n    opens; " << *probe.model << " firmware " << *probe.firmware << " serial "
              << probe.serial.value_or("(not read)") << ": ";
    if (check.state == "model_not_taken") {
      std::cout << "not a model this driver takes (" << TakenModels() << ")\n";
    } else if (check.state == "firmware_too_old") {
      std::cout << "firmware older than " << MinimumFirmware() << ", the oldest this driver works with\n";
    } else {
      std::cout << "accepted\n";
    }
  }
}

nlohmann::ordered_json Json(const DeviceCheck& check) {
  const auto text = [](const std::optional<std::string>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
  };
  return {{"port", check.label == "device" ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(check.label)},
          {"path", check.path},
          {"target", check.target},
          {"state", check.state},
          {"detail", check.detail.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(check.detail)},
          {"model", text(check.probe.model)},
          {"firmware", text(check.probe.firmware)},
          {"serial", text(check.probe.serial)},
          {"accepted", check.accepted()}};
}

int Doctor(bool json) {
  std::set<std::string> seen;  // devices already examined, by their real path
  std::vector<DeviceCheck> checks;
  for (int n = 1; n <= 9; ++n) {
    const std::string name = "COM" + std::to_string(n);
    const std::string device = platform::DevicePathForPort(name);
    seen.insert(Canonical(device));
    checks.push_back(Examine(name, device));
    if (!json) Print(checks.back());
  }
  for (const SerialDeviceInfo& device : ListSerialDevices()) {
    if (!seen.insert(Canonical(device.path)).second) continue;
    checks.push_back(Examine("device", device.stable.empty() ? device.path : device.stable.front()));
    if (!json) Print(checks.back());
  }
  bool found = false;
  nlohmann::ordered_json devices = nlohmann::ordered_json::array();
  for (const DeviceCheck& check : checks) {
    found = found || check.accepted();
    devices.push_back(Json(check));
  }
  if (json) {
    nlohmann::ordered_json document = VersionedDocument("doctor");
    document["found"] = found;
    document["devices"] = devices;
    std::cout << JsonText(document);
  }
  if (!found) {
    std::cerr << "fci: no instrument this driver takes answered; connect and switch on the calibrator, then map its "
                 "port with 'fci ports set N DEVICE'\n";
  }
  return found ? kExitOk : kExitFailed;
}

}  // namespace

void AddDoctorCommand(CLI::App& app, int& exit_code) {
  static bool json = false;
  CLI::App* doctor = app.add_subcommand(
      "doctor", "check every port and serial device: where it leads, whether it opens, what answers");
  doctor->add_flag("--json", json, "print what was found as JSON");
  doctor->callback([&exit_code] { exit_code = Doctor(json); });
}

}  // namespace host
