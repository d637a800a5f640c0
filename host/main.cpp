// fci: a command-line host of the calibrator driver. It finds the driver through the
// registry, loads it without linking against it, and talks to the instrument through it.
#include <CLI/CLI.hpp>

#include "host/commands.h"
#include "platform/activation.h"

int main(int argc, char** argv) {
  CLI::App app{"fci: a command-line host of the field calibrator driver"};
  app.require_subcommand(1);
  int exit_code = 0;
  host::AddRegistrationCommands(app, exit_code);
  host::AddClassesCommand(app, exit_code);
  host::AddRegistryCommands(app, exit_code);
#if FCI_HOST_POSIX_COMMANDS
  host::AddPortsCommands(app, exit_code);
#endif
  host::AddSettingsCommands(app, exit_code);
  host::AddIdCommand(app, exit_code);
  host::AddUploadCommand(app, exit_code);
  host::AddMemoryCommands(app, exit_code);
  host::AddValidateCommand(app, exit_code);
  host::AddDownloadCommand(app, exit_code);
#if FCI_HOST_POSIX_COMMANDS
  host::AddDemoCommand(app, exit_code);
  host::AddReportCommand(app, exit_code);
#endif
  host::AddPropertiesCommands(app, exit_code);
  CLI11_PARSE(app, argc, argv);
  platform::FreeUnusedLibraries();
  return exit_code;
}
