// fci ports: where COM1 to COM9 lead and which serial devices are present;
// fci ports set N PATH: store a port's device in the hive.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "host/cli/commands.h"
#include "host/results/json_output.h"
#include "host/cli/port_mapping.h"
#include "host/cli/serial_devices.h"
#include "platform/registry.h"
#include "platform/serial_device.h"

namespace host {
namespace {

namespace reg = platform::registry;

// Holds one string value per port, named COM1, COM2 and so on. SourceOf reads the names that
// SetPortMapping writes, so the two have to build them alike.
constexpr const char* kPortsKey = "SOFTWARE\\FCI\\Ports";

// Where the mapping of COM<n> comes from, in the order the platform looks.
std::string SourceOf(int n) {
  const std::string name = "COM" + std::to_string(n);
  // Only whether the variable exists counts: FCI_COM3 set to an empty string is still reported as
  // the source of COM3.
  if (std::getenv(("FCI_" + name).c_str()) != nullptr) return "FCI_" + name;
  reg::Key key;
  std::string text;
  // A missing key, a missing value and a value that does not read as a string all end in
  // "default"; no error is reported.
  if (reg::OpenKey(reg::Root::LocalMachine, kPortsKey, reg::Access::Query, key) == reg::Status::Ok &&
      reg::GetString(key, name, text) == reg::Status::Ok)
    return "registry";
  return "default";
}

// Text rows are printed as the loop goes, while JSON rows are collected and written as one
// document at the end. A missing device is something to show, not a failure: the result is 0
// either way.
int ListPorts(bool json) {
  nlohmann::ordered_json ports = nlohmann::ordered_json::array();
  for (int n = 1; n <= 9; ++n) {
    const std::string name = "COM" + std::to_string(n);
    const std::string device = platform::DevicePathForPort(name);
    std::error_code error;
    // The error_code overload does not throw; a path that cannot be examined comes back false and
    // is listed as missing.
    const bool present = std::filesystem::exists(device, error);
    if (json) {
      ports.push_back({{"port", name}, {"device", device}, {"present", present}, {"source", SourceOf(n)}});
    } else {
      std::cout << name << "  " << device << "  " << (present ? "present" : "missing") << "  (" << SourceOf(n) << ")\n";
    }
  }
  const std::vector<SerialDeviceInfo> devices = ListSerialDevices();
  if (json) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const SerialDeviceInfo& device : devices) list.push_back({{"path", device.path}, {"by_id", device.stable}});
    nlohmann::ordered_json document = VersionedDocument("ports");
    document["ports"] = ports;
    document["serial_devices"] = list;
    std::cout << JsonText(document);
    return 0;
  }
  std::cout << "\nSerial devices:\n";
  if (devices.empty()) std::cout << "  none found\n";
  for (const SerialDeviceInfo& device : devices) {
    std::cout << "  " << device.path << "\n";
    for (const std::string& stable : device.stable) std::cout << "    " << stable << "\n";
  }
  return 0;
}

}  // namespace

// Neither argument is checked here: the range of n is enforced by the command line option, and the
// path is stored as given, so a device that is not plugged in yet can be mapped.
int SetPortMapping(int n, const std::string& path) {
  reg::Key key;
  if (reg::CreateKey(reg::Root::LocalMachine, kPortsKey, key) != reg::Status::Ok ||
      reg::SetString(key, "COM" + std::to_string(n), path) != reg::Status::Ok) {
    const std::string why = reg::LastFailure();
    std::cerr << "fci: cannot write HKEY_LOCAL_MACHINE\\" << kPortsKey << " in " << reg::HivePath()
              << (why.empty() ? std::string() : ": " + why) << "\n";
    return 1;
  }
  std::cout << "COM" << n << " -> " << path << "\n";
  // The value is stored by now, so this is a note and not an error: the mapping takes effect once
  // the variable is gone.
  if (std::getenv(("FCI_COM" + std::to_string(n)).c_str()) != nullptr) {
    std::cerr << "fci: note: FCI_COM" << n << " is set and wins over this mapping\n";
  }
  return 0;
}

void AddPortsCommands(CLI::App& app, int& exit_code) {
  CLI::App* ports = app.add_subcommand("ports", "show where COM1 to COM9 lead and the serial devices present");
  static bool json = false;
  ports->add_flag("--json", json, "print the ports and devices as JSON");
  // CLI11 runs a parent command's callback for its subcommands as well. Without this test "ports
  // set 3 PATH" would print the listing too, and the listing's 0 could hide a failed write.
  ports->callback([ports, &exit_code] {
    if (ports->get_subcommands().empty()) exit_code = ListPorts(json);
  });
  static int number = 0;
  static std::string path;
  CLI::App* set = ports->add_subcommand("set", "map COM<N> to a device path (stored in the hive)");
  // The same span as the loop in ListPorts, so each mapping that can be set here also shows in the
  // listing.
  set->add_option("N", number, "port number")->required()->check(CLI::Range(1, 9));
  set->add_option("PATH", path, "device path, e.g. /dev/serial/by-id/...")->required();
  set->callback([&exit_code] { exit_code = SetPortMapping(number, path); });
}

}  // namespace host
