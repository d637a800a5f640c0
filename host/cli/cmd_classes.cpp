// fci classes: the registered classes of the field calibrator category, with the ProgID a
// host passes to --class, the CLSID and the display name.
#include <iostream>
#include <string>
#include <vector>

#include "host/cli/commands.h"
#include "platform/registry.h"

namespace host {
namespace {

namespace reg = platform::registry;

constexpr const char* kCategory = "{ff5efd40-7b15-11d1-b326-00001cbe02aa}";

std::string DefaultOf(const std::string& path) {
  reg::Key key;
  std::string text;
  if (reg::OpenKey(reg::Root::ClassesRoot, path, reg::Access::Query, key) == reg::Status::Ok) {
    reg::GetString(key, "", text);
  }
  return text;
}

bool Exists(const std::string& path) {
  reg::Key key;
  return reg::OpenKey(reg::Root::ClassesRoot, path, reg::Access::Query, key) == reg::Status::Ok;
}

struct ClassRow {
  std::string prog_id, clsid, name;
};

int ListClasses() {
  // One state of the hive: a registration going on beside shows all its classes or none.
  reg::Transaction snapshot(reg::Transaction::Kind::Read);
  reg::Key classes;
  std::vector<std::string> ids;
  reg::Status status = reg::OpenKey(reg::Root::ClassesRoot, "CLSID", reg::Access::Query, classes);
  if (status == reg::Status::Ok) status = reg::ListSubkeys(classes, ids);
  if (snapshot.status() != reg::Status::Ok) status = snapshot.status();
  if (reg::HiveFailed(status)) {
    // Not the same as nothing registered: the registrations may be there, unread.
    std::cerr << "fci: " << reg::LastFailure() << "\n";
    return 1;
  }
  std::vector<ClassRow> rows;
  std::size_t width = 6;
  for (const std::string& clsid : ids) {
    const std::string key = "CLSID\\" + clsid;
    if (!Exists(key + "\\Implemented Categories\\" + kCategory)) continue;
    std::string prog_id = DefaultOf(key + "\\VersionIndependentProgID");
    if (prog_id.empty()) prog_id = DefaultOf(key + "\\ProgID");
    rows.push_back({prog_id, clsid, DefaultOf(key)});
    width = std::max(width, prog_id.size());
  }
  if (rows.empty()) {
    std::cerr << "fci: no field calibrator classes are registered in " << reg::HivePath() << "; run 'fci register'\n";
    return 0;
  }
  std::cout << "ProgID" << std::string(width - 6 + 2, ' ') << "CLSID" << std::string(38 - 5 + 2, ' ') << "Name\n";
  for (const ClassRow& row : rows) {
    std::cout << row.prog_id << std::string(width - row.prog_id.size() + 2, ' ') << row.clsid
              << std::string(row.clsid.size() < 38 ? 38 - row.clsid.size() + 2 : 2, ' ') << row.name << "\n";
  }
  return 0;
}

}  // namespace

void AddClassesCommand(CLI::App& app, int& exit_code) {
  app.add_subcommand("classes", "list the registered field calibrator classes")->callback([&exit_code] {
    exit_code = ListClasses();
  });
}

}  // namespace host
