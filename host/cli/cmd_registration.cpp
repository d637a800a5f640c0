// fci register [MODULE] and fci unregister [MODULE]: load the module and call its
// DllRegisterServer or DllUnregisterServer, as a registration tool does.
#include <filesystem>
#include <iostream>
#include <string>

#include "host/cli/commands.h"
#include "host/instrument/hresult_text.h"
#include "host/cli/program_files.h"
#include "host/cli/registration.h"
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

}  // namespace

int RunServerExport(const std::string& module_argument, const char* entry, const char* done) {
  const std::string module =
      module_argument.empty() ? DefaultModule() : std::filesystem::absolute(module_argument).string();
  const platform::ActivationResult result = platform::CallServerExport(module, entry);
  if (!result.ok()) {
    std::cerr << "fci: " << result.message << " (" << HResultText(result.hr) << ")\n";
    return 1;
  }
  std::cout << done << " " << module << " in " << platform::registry::HivePath() << "\n";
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
