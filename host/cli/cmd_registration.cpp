// fci register [MODULE] and fci unregister [MODULE]: load the module and call its
// DllRegisterServer or DllUnregisterServer, as a registration tool does.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "host/cli/commands.h"
#include "host/instrument/hresult_text.h"
#include "host/cli/program_files.h"
#include "host/cli/registration.h"
#include "host/cli/settings_key.h"
#include "platform/activation.h"
#include "platform/registry.h"

namespace host {
namespace {

// The driver module built beside this program, else where installing put it.
std::string DefaultModule() {
  const std::string beside = BesideThisProgram(FCI_MODULE_FILE);
#ifdef FCI_INSTALLED_MODULE
  std::error_code error;
  if (!std::filesystem::exists(beside, error)) {
    return std::filesystem::path(BesideThisProgram(FCI_INSTALLED_MODULE)).lexically_normal().string();
  }
#endif
  return beside;
}

// The driver's settings as stored, by name: a REG_DWORD as its number, anything else as its type.
std::vector<std::pair<std::string, std::string>> StoredSettings() {
  namespace reg = platform::registry;
  std::vector<std::pair<std::string, std::string>> settings;
  reg::Key key;
  if (reg::OpenKey(reg::Root::ClassesRoot, DriverSettingsKeyPath(), reg::Access::Query, key) != reg::Status::Ok) {
    return settings;
  }
  std::vector<reg::Value> values;
  if (reg::ListValues(key, values) != reg::Status::Ok) return settings;
  for (const reg::Value& value : values) {
    std::string shown = "a value of type " + std::to_string(value.type);
    if (value.type == reg::kTypeDword && value.data.size() == 4) {
      shown = std::to_string(
          static_cast<std::uint32_t>(value.data[0]) | static_cast<std::uint32_t>(value.data[1]) << 8 |
          static_cast<std::uint32_t>(value.data[2]) << 16 | static_cast<std::uint32_t>(value.data[3]) << 24);
    }
    settings.emplace_back(value.name, shown);
  }
  return settings;
}

}  // namespace

int RunServerExport(const std::string& module_argument, const char* entry, const char* done) {
  const std::string module =
      module_argument.empty() ? DefaultModule() : std::filesystem::absolute(module_argument).string();
  // Registration makes the class keys afresh, and the settings stored under the first one go
  // with them: what was stored is kept to be named.
  const auto before = StoredSettings();
  const platform::ActivationResult result = platform::CallServerExport(module, entry);
  if (!result.ok()) {
    std::cerr << "fci: " << result.message << " (" << HResultText(result.hr) << ")\n";
    return 1;
  }
  std::cout << done << " " << module << " in " << platform::registry::HivePath() << "\n";
  const auto after = StoredSettings();
  std::string reset;
  for (const auto& setting : before) {
    if (std::find(after.begin(), after.end(), setting) != after.end()) continue;
    reset += (reset.empty() ? "" : ", ") + setting.first + " " + setting.second;
  }
  if (!reset.empty()) {
    std::cerr << "fci: note: the driver's stored settings were reset: " << reset
              << " (the driver uses its defaults again; 'fci settings' shows them, 'fci settings set' stores a value "
                 "again)\n";
  }
  return 0;
}

void AddRegistrationCommands(CLI::App& app, int& exit_code) {
  static std::string register_module, unregister_module;
  CLI::App* reg = app.add_subcommand("register", "register the driver module's classes and type library");
  reg->add_option("MODULE", register_module,
                  "the module (default: " FCI_MODULE_FILE " beside fci, else the installed one)");
  reg->callback([&exit_code] { exit_code = RunServerExport(register_module, "DllRegisterServer", "registered"); });

  CLI::App* unreg = app.add_subcommand("unregister", "remove the driver module's registration");
  unreg->add_option("MODULE", unregister_module,
                    "the module (default: " FCI_MODULE_FILE " beside fci, else the installed one)");
  unreg->callback(
      [&exit_code] { exit_code = RunServerExport(unregister_module, "DllUnregisterServer", "unregistered"); });
}

}  // namespace host
