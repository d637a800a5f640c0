// fci validate FILE [--model NAME] [--json]: whether the instrument could run each tag of a
// tags file, without a session and without talking to the instrument: the driver's ValidateTag,
// then every check the driver makes only when it stores a tag (the tag's characters, the
// lengths of tag and serial number, texts that would break the procedure, refused with
// FCI_ERR_TAG as a download refuses them), tags that would name one instrument file, and with
// --model the checks that depend on the model. One line per tag: the tag and the FCI status
// name; the reasons on standard error.
#include <cstddef>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "host/cli/commands.h"
#include "host/cli/exit_codes.h"
#include "host/cli/instrument_options.h"
#include "host/instrument/instrument_client.h"
#include "host/results/json_output.h"
#include "host/instrument/line_watch.h"
#include "host/results/status_names.h"
#include "host/instrument/status_text.h"
#include "host/tags/tag_checks.h"
#include "host/tags/tag_file.h"
#include "host/cli/tag_file_argument.h"
#include "host/tags/procedure_names.h"
#include "host/tags/tag_texts.h"

namespace host {
namespace {

struct ValidateOptions {
  std::string path;
  std::string model;
  bool json = false;
};

int Validate(const InstrumentOptions& options, const ValidateOptions& validate) {
  std::optional<std::string> model;
  if (!validate.model.empty()) {
    if (!IsModelTaken(validate.model)) {
      std::cerr << "fci: the driver does not take the model \"" << validate.model << "\" (it takes " << TakenModels()
                << ")\n";
      return kExitUsage;
    }
    model = validate.model;
  }
  std::vector<TagDefinition> tags;
  if (!ReadTagFileArgument(validate.path, tags)) return kExitFailed;
  InstrumentClient client(options);
  if (!client.Create()) return kExitNoDriver;
  // Tags that would name one instrument file: each of them is refused, with the others named.
  std::vector<std::vector<std::string>> clashes(tags.size());
  for (const FileClash& clash : TagsNamingOneFile(tags)) {
    for (std::size_t index : clash.tags) clashes[index].push_back(validate.path + ": " + clash.sentence);
  }
  bool all_ok = true;
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (std::size_t index = 0; index < tags.size(); ++index) {
    TagDefinition& tag = tags[index];
    tagFCISTATUS status = FCI_FAILED;
    client.info()->ValidateTag(tag.Comm(), tag.Input(), tag.Output(), tag.Relation(), tag.Test(), &status);
    client.Report("ValidateTag", status);
    const TagTextCheck check = CheckTagTexts(tag, model);
    std::vector<std::string> problems;
    if (status != FCI_OK) problems.push_back(StatusText(status, options.verbose));
    problems.insert(problems.end(), check.problems.begin(), check.problems.end());
    if (status == FCI_OK) status = check.status;
    // As a download refuses it: a text that would end the procedure early or start a new line.
    if (const std::optional<TextRefusal> refusal = TextTheProcedureCannotCarry(tag)) {
      if (status == FCI_OK) status = FCI_ERR_TAG;
      problems.push_back(validate.path + ": tag " + std::to_string(index) + ": field \"" + refusal->field +
                         "\": " + refusal->problem);
    }
    if (!clashes[index].empty() && status == FCI_OK) status = FCI_ERR_TAG;
    problems.insert(problems.end(), clashes[index].begin(), clashes[index].end());
    client.ClearProgress();
    if (validate.json) {
      list.push_back(
          {{"tag", tag.display_name}, {"status", StatusName(status)}, {"problems", problems}, {"notes", check.notes}});
    } else {
      std::cout << tag.display_name << " " << StatusName(status) << std::endl;
    }
    // Standard error says the same with --json or without.
    for (const std::string& problem : problems) std::cerr << "fci: " << tag.display_name << ": " << problem << "\n";
    for (const std::string& note : check.notes) std::cerr << "fci: note: " << tag.display_name << ": " << note << "\n";
    all_ok = all_ok && status == FCI_OK;
  }
  if (validate.json) {
    nlohmann::ordered_json document = VersionedDocument("validate");
    document["file"] = validate.path;
    document["model"] = model ? nlohmann::ordered_json(*model) : nlohmann::ordered_json(nullptr);
    document["valid"] = all_ok;
    document["tags"] = list;
    std::cout << JsonText(document);
  }
  return all_ok ? kExitOk : kExitFailed;
}

}  // namespace

void AddValidateCommand(CLI::App& app, int& exit_code) {
  static InstrumentOptions options;
  static ValidateOptions validate_options;
  CLI::App* validate = app.add_subcommand("validate", "check whether the instrument could run each tag of a tags file");
  AddTagFileArgument(*validate, validate_options.path);
  validate->add_option("--model", validate_options.model,
                       "the instrument model the tags are meant for (e.g. HVC740IS), for the checks that depend on it");
  validate->add_flag("--json", validate_options.json, "print the outcome as JSON");
  // No session is opened, so there is no port to name.
  AddDriverOptions(*validate, options);
  validate->callback([&exit_code] { exit_code = Validate(options, validate_options); });
}

}  // namespace host
