// fci doctor: the first command to run when something is off. For COM1 to COM9 and every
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
#include "host/client/line_watch.h"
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

// One line about the device at `path`; true when an instrument this driver takes answered.
bool Examine(const std::string& label, const std::string& path) {
  std::cout << label << "  " << path;
  const std::string target = Canonical(path);
  if (target != path) std::cout << " -> " << target;
  std::error_code error;
  if (!fs::exists(path, error)) {
    std::cout << "\n    not there\n";
    return false;
  }
  const ProbeResult probe = ProbeDevice(path);
  if (!probe.opened) {
    std::cout << "\n    does not open: " << probe.open_failure << "\n";
    return false;
  }
  if (!probe.answered) {
    std::cout << "\n    opens; nothing answers (instrument off, cable out, or not this port)\n";
    return false;
  }
  if (!probe.model) {
    std::cout << "\n    opens; something answers but gives no identity: " << probe.first_bytes << "\n";
    return false;
  }
  const bool taken = IsModelTaken(*probe.model);
  const bool too_old = IsFirmwareTooOld(*probe.firmware);
  std::cout << "\n    opens; " << *probe.model << " firmware " << *probe.firmware << " serial "
            << probe.serial.value_or("(not read)") << ": ";
  if (!taken) {
    std::cout << "not a model this driver takes (" << TakenModels() << ")\n";
  } else if (too_old) {
    std::cout << "firmware older than " << MinimumFirmware() << ", the oldest this driver works with\n";
  } else {
    std::cout << "accepted\n";
  }
  return taken && !too_old;
}

int Doctor() {
  std::set<std::string> seen;  // devices already examined, by their real path
  bool found = false;
  for (int n = 1; n <= 9; ++n) {
    const std::string name = "COM" + std::to_string(n);
    const std::string device = platform::DevicePathForPort(name);
    seen.insert(Canonical(device));
    found = Examine(name, device) || found;
  }
  for (const SerialDeviceInfo& device : ListSerialDevices()) {
    if (!seen.insert(Canonical(device.path)).second) continue;
    const std::string name = device.stable.empty() ? device.path : device.stable.front();
    found = Examine("device", name) || found;
  }
  if (!found) {
    std::cerr << "fci: no instrument this driver takes answered; connect and switch on the calibrator, then map its "
                 "port with 'fci ports set N DEVICE'\n";
  }
  return found ? kExitOk : kExitFailed;
}

}  // namespace

void AddDoctorCommand(CLI::App& app, int& exit_code) {
  app.add_subcommand("doctor", "check every port and serial device: where it leads, whether it opens, what answers")
      ->callback([&exit_code] { exit_code = Doctor(); });
}

}  // namespace host
