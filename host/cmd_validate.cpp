// fci validate FILE: asks the driver whether the instrument could run each tag of a tags
// file, without a session and without talking to the instrument. One line per tag: the tag
// and the FCI status name.
#include <iostream>
#include <string>
#include <vector>

#include "host/commands.h"
#include "host/instrument_client.h"
#include "host/status_names.h"
#include "host/tag_file.h"
#include "host/tag_file_argument.h"

namespace host {
namespace {

int Validate(const InstrumentOptions& options, const std::string& path) {
  std::vector<TagDefinition> tags;
  if (!ReadTagFileArgument(path, tags)) return 1;
  InstrumentClient client(options);
  if (!client.Create()) return 1;
  bool all_ok = true;
  for (TagDefinition& tag : tags) {
    tagFCISTATUS status = FCI_FAILED;
    client.info()->ValidateTag(tag.Comm(), tag.Input(), tag.Output(), tag.Relation(), tag.Test(), &status);
    client.Report("ValidateTag", status);
    client.ClearProgress();
    std::cout << tag.display_name << " " << StatusName(status) << std::endl;
    all_ok = all_ok && status == FCI_OK;
  }
  return all_ok ? 0 : 1;
}

}  // namespace

void AddValidateCommand(CLI::App& app, int& exit_code) {
  static InstrumentOptions options;
  static std::string path;
  CLI::App* validate = app.add_subcommand("validate", "check whether the instrument could run each tag of a tags file");
  AddTagFileArgument(*validate, path);
  // No session is opened, so there is no port to name.
  AddDriverOptions(*validate, options);
  validate->callback([&exit_code] { exit_code = Validate(options, path); });
}

}  // namespace host
