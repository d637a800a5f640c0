// fci validate FILE: asks the driver whether the instrument could run each tag of a tags
// file, without a session and without talking to the instrument. One line per tag: the tag
// and the FCI status name. A definition the driver accepts is refused with FCI_ERR_TAG when
// one of its texts could not be carried in a procedure, as a download would refuse it.
#include <cstddef>
#include <iostream>
#include <string>
#include <vector>

#include "host/commands.h"
#include "host/instrument_client.h"
#include "host/status_names.h"
#include "host/tag_file.h"
#include "host/tag_file_argument.h"
#include "host/tag_texts.h"

namespace host {
namespace {

int Validate(const InstrumentOptions& options, const std::string& path) {
  std::vector<TagDefinition> tags;
  if (!ReadTagFileArgument(path, tags)) return 1;
  InstrumentClient client(options);
  if (!client.Create()) return 1;
  bool all_ok = true;
  for (std::size_t index = 0; index < tags.size(); ++index) {
    TagDefinition& tag = tags[index];
    tagFCISTATUS status = FCI_FAILED;
    client.info()->ValidateTag(tag.Comm(), tag.Input(), tag.Output(), tag.Relation(), tag.Test(), &status);
    client.Report("ValidateTag", status);
    client.ClearProgress();
    const char* field = status == FCI_OK ? FieldTheProcedureCannotCarry(tag) : nullptr;
    if (field != nullptr) {
      status = FCI_ERR_TAG;
      std::cerr << "fci: " << path << ": tag " << index << ": field \"" << field
                << "\": holds a quotation mark or a control character, which a procedure cannot carry\n";
    }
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
