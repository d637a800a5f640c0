// The subcommand groups of fci. Each adds its subcommands to the application; a subcommand's
// callback leaves the program's exit code in `exit_code`.
#pragma once

#include <CLI/CLI.hpp>

namespace host {

void AddRegistrationCommands(CLI::App& app, int& exit_code);  // register, unregister
void AddClassesCommand(CLI::App& app, int& exit_code);        // classes
void AddRegistryCommands(CLI::App& app, int& exit_code);      // reg export
void AddPortsCommands(CLI::App& app, int& exit_code);         // ports, ports set
void AddSettingsCommands(CLI::App& app, int& exit_code);      // settings, settings set
void AddIdCommand(CLI::App& app, int& exit_code);             // id
void AddUploadCommand(CLI::App& app, int& exit_code);         // upload
void AddMemoryCommands(CLI::App& app, int& exit_code);        // count, clear
void AddValidateCommand(CLI::App& app, int& exit_code);       // validate
void AddDownloadCommand(CLI::App& app, int& exit_code);       // download
void AddDoctorCommand(CLI::App& app, int& exit_code);         // doctor
void AddDemoCommand(CLI::App& app, int& exit_code);           // demo
void AddPropertiesCommands(CLI::App& app, int& exit_code);    // properties, driver-properties
void AddReportCommand(CLI::App& app, int& exit_code);         // report
void AddRecordsCommands(CLI::App& app, int& exit_code);       // records, records verify
void AddHistoryCommand(CLI::App& app, int& exit_code);        // history
void AddDueCommand(CLI::App& app, int& exit_code);            // due
void AddExportCommand(CLI::App& app, int& exit_code);         // export
void AddSiteCommands(CLI::App& app, int& exit_code);          // site, site set
void AddApproveCommand(CLI::App& app, int& exit_code);        // approve
void AddCertificateCommand(CLI::App& app, int& exit_code);    // certificate
void AddStandardsCommands(CLI::App& app, int& exit_code);     // standards, standards add

}  // namespace host
