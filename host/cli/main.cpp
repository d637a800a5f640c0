// fci: a command-line host of the calibrator driver. It finds the driver through the
// registry, loads it without linking against it, and talks to the instrument through it.
#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>
#include <string>

#include "host/cli/command_line.h"
#include "host/cli/commands.h"
#include "host/cli/exit_codes.h"
#include "host/cli/json_failure.h"
#include "host/cli/own_usage.h"
#if FCI_HOST_RECORDS
#include "host/cli/records_access.h"
#endif
#include "platform/activation.h"
#include "platform/process_usage.h"
#include "platform/serial_device.h"
#include "platform/stop_signal.h"

namespace {

constexpr const char* kEnvironmentHelp =
    "Environment:\n"
    "  FCI_COM<n>    device of port COM<n>, e.g. FCI_COM1=/dev/ttyUSB0 (else 'fci ports set', else /dev/ttyS<n-1>)\n"
    "  FCI_REGISTRY  the registry hive file (else $XDG_DATA_HOME/fci/registry.sqlite)\n"
    "  FCI_TRACE     a file that receives every byte on the serial line (as --trace does)\n"
    "  FCI_RECORDS   the calibration records: an SQLite file or a postgresql:// URL (as --records does; else\n"
    "                $XDG_DATA_HOME/fci/records.sqlite, else ~/.local/share/fci/records.sqlite)\n"
    "  FCI_CHROMIUM  the Chromium that 'fci report --pdf' prints with (else chromium, chromium-browser or\n"
    "                google-chrome on PATH)\n"
    "  FCI_USAGE_FILE\n"
    "                a file that receives at the end, as JSON, the processor time and peak memory of fci's own\n"
    "                process, without the programs it ran\n"
    "  NO_COLOR      set: no colour in the upload table, even on a terminal\n";

// A trace asked for must be written: a user who asked for one and gets none learns it only
// when it is too late.
void RequireTraceFile() {
  const std::string file = platform::SerialTraceFile();
  if (file.empty()) return;
  std::ofstream trace(file, std::ios::app);
  if (!trace) {
    std::cerr << "fci: the serial trace " << file << " cannot be written; check the folder and its permissions\n";
    throw CLI::RuntimeError(host::kExitFailed);
  }
}

int Run(int argc, char** argv) {
  CLI::App app{"fci: a command-line host of the field calibrator driver"};
  app.require_subcommand(1);
  app.fallthrough();  // --trace after the command name too
  app.set_version_flag("--version", "fci " FCI_VERSION);
  app.footer(host::ExitCodeHelp() + "\n" + kEnvironmentHelp);
  app.add_option("--trace", "write every byte on the serial line to FILE (as FCI_TRACE does)")
      ->type_name("FILE")
      ->each([](const std::string& file) { platform::SetSerialTraceFile(file); });
  app.parse_complete_callback(RequireTraceFile);
#if FCI_HOST_RECORDS
  host::AddRecordsOption(app);
#endif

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
  host::AddDoctorCommand(app, exit_code);
  host::AddDemoCommand(app, exit_code);
  host::AddReportCommand(app, exit_code);
#endif
  host::AddPropertiesCommands(app, exit_code);
#if FCI_HOST_RECORDS
  host::AddRecordsCommands(app, exit_code);
  host::AddHistoryCommand(app, exit_code);
  host::AddDueCommand(app, exit_code);
  host::AddExportCommand(app, exit_code);
  host::AddSiteCommands(app, exit_code);
  host::AddApproveCommand(app, exit_code);
#if FCI_HOST_POSIX_COMMANDS
  host::AddCertificateCommand(app, exit_code);
#endif
  host::AddStandardsCommands(app, exit_code);
#endif

  // Ctrl-C, SIGTERM, SIGHUP and SIGQUIT end the command's work: the driver call in progress
  // fails at once and no other starts, so that the session is closed (the instrument back in
  // local mode, the port released) before fci exits; a second one ends fci at once.
  platform::InstallStopSignalHandlers();
  // With --json a failure prints a JSON document too.
  host::JsonFailureOutput json_output;
  json_output.Watch(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const std::string json_command = host::JsonCommandOf(argc, argv);
    if (!json_command.empty()) json_output.Start(json_command, true);
    const int code = host::ReportParseError(app, error, argc, argv);
    json_output.Finish(code);
    return code;
  }
  platform::FreeUnusedLibraries();
  if (platform::StopRequested()) {
    std::cerr << "fci: stopped; the session was closed\n";
    exit_code = host::kExitInterrupted;
  }
  json_output.Finish(exit_code);
  return exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string usage_file = host::UsageFile();
  if (!host::CanWriteUsageFile(usage_file)) return host::kExitFailed;
  const int exit_code = Run(argc, argv);
  return host::WriteUsageFile(usage_file, exit_code, platform::OwnProcessUsage());
}
