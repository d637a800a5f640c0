/*
 * Judges each uploaded tag and attaches what its certificate needs: the standards used, the device
 * and the method. JudgeUploadedTags takes tags and limit choices by the same index, has
 * StandardsOfTag look up the calibrator and pressure modules in the register, and derives the
 * decision rule from them before the check. Standards and device are read from the tag first,
 * because the check takes the tag over by move. A register that cannot be read gives a warning and
 * the judging goes on without standards.
 */
#include "host/records/upload_judgement.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace host {
namespace {

// Puts one space between the two only when both have text, so a missing manufacturer or model
// leaves no stray blank.
std::string Joined(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  std::string text = a.value_or("");
  if (b && !b->empty()) text += (text.empty() ? "" : " ") + *b;
  return text;
}

// The day of a test, 2026-12-22; empty for a date never read.
std::optional<std::string> TestDay(const UploadedTag& tag) {
  // The as-found date comes first; the as-left date serves only when the as-found result is
  // missing or its date is unreadable. The cut at 10 turns 2026-12-22T07:50 into 2026-12-22.
  for (const std::optional<UploadedResult>* result : {&tag.as_found, &tag.as_left}) {
    if (!*result) continue;
    if (const std::optional<std::string> time = TestTimeText((*result)->test_date)) return time->substr(0, 10);
  }
  return std::nullopt;
}

// One standard looked up in the register; false when the register cannot be read.
bool LookUp(RecordsStore& store, StandardUsed& standard, const std::optional<std::string>& day) {
  if (standard.serial.empty()) {
    standard.warnings.push_back("no serial number recorded: it cannot be looked up in the register");
    return true;
  }
  bool after = false;
  // Without a test date, the register's latest entry stands, and the warning says why.
  const std::optional<RegisteredStandard> found = store.StandardOn(standard.serial, day.value_or("9999-12-31"), after);
  // Checked before `found`, because StandardOn returns nothing both for an unknown serial number
  // and for a failed read.
  if (!store.error().empty()) return false;
  if (!found) {
    standard.warnings.push_back(kNotRegistered);
    return true;
  }
  // The entry is attached even when a warning follows, so the standard carries both.
  standard.entry = found->entry;
  // The missing day has to be handled first, since the branches below dereference `day`.
  if (!day) {
    standard.warnings.push_back("the test date was not recorded: whether it was in date cannot be said");
  } else if (after) {
    standard.warnings.push_back("registered only with a calibration after the test date " + *day + " (calibrated " +
                                found->entry.calibrated + ")");
  } else if (*day > found->entry.due) {
    standard.warnings.push_back("past due on the test date " + *day + ": its calibration was due on " +
                                found->entry.due);
  }
  return true;
}

// The device as its test definition describes it: the procedure downloaded (the tag's object
// as the tags file gave it then), else the tags file named now.
DeviceDescription DeviceOf(const LimitsChoice* choice, const UploadedTag& tag, const Judgement& judgement) {
  DeviceDescription device;
  if (choice != nullptr && choice->procedure) {
    // Parsed without exceptions: a malformed definition gives a value that is no object, and make,
    // model and range then all stay empty.
    const nlohmann::json definition = nlohmann::json::parse(choice->procedure->definition, nullptr, false);
    const auto text = [&definition](const char* key) -> std::optional<std::string> {
      if (!definition.is_object()) return std::nullopt;
      const auto it = definition.find(key);
      if (it == definition.end() || !it->is_string()) return std::nullopt;
      return it->get<std::string>();
    };
    device = {text("make"), text("model"), text("range")};
    // Once a procedure was downloaded, the tags file is not consulted, even for a field the
    // definition lacks.
    return device;
  }
  if (judgement.definitions == nullptr || !tag.tag) return device;
  const TagDefinition* match = nullptr;
  for (const TagDefinition& definition : *judgement.definitions) {
    if (definition.display_name != *tag.tag) continue;
    if (match != nullptr) return device;  // named twice: neither describes it
    match = &definition;
  }
  if (match != nullptr) device = {match->make, match->model, match->range};
  return device;
}

// A downloaded procedure is the method even when it had no limits and the verdict used the tags
// file's. Without a procedure, the tags file counts only if it gave the limits.
std::optional<MethodUsed> MethodOf(const LimitsChoice* choice, const Judgement& judgement) {
  if (choice == nullptr) return std::nullopt;
  if (choice->procedure) {
    return MethodUsed{"download", choice->procedure->downloaded_at, choice->procedure->content_hash, std::nullopt};
  }
  if (choice->source == LimitsSource::kTagsFile) {
    return MethodUsed{"tags file", std::nullopt, std::nullopt,
                      judgement.tags_file.empty() ? std::nullopt : std::optional(judgement.tags_file)};
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<StandardUsed>> StandardsOfTag(RecordsStore& store, const CalibratorIdentity& calibrator,
                                                        const UploadedTag& tag) {
  // The calibrator is listed first in every case, even without a serial number; LookUp then adds a
  // warning.
  std::vector<StandardUsed> standards = {
      {kCalibratorRole, Joined(calibrator.manufacturer, calibrator.model), calibrator.serial.value_or(""), {}, {}}};
  for (const std::optional<UploadedResult>* result : {&tag.as_found, &tag.as_left}) {
    if (!*result || !(*result)->aux_serial || (*result)->aux_serial->empty()) continue;
    const std::string& serial = *(*result)->aux_serial;
    // The search starts after the calibrator, so a module is compared only with other modules. One
    // module used for both as-found and as-left is listed once.
    const bool known = std::any_of(standards.begin() + 1, standards.end(),
                                   [&serial](const StandardUsed& s) { return s.serial == serial; });
    if (!known) {
      standards.push_back(
          {kPressureModuleRole, Joined((*result)->aux_manufacturer, (*result)->aux_model), serial, {}, {}});
    }
  }
  const std::optional<std::string> day = TestDay(tag);
  for (StandardUsed& standard : standards) {
    if (!LookUp(store, standard, day)) return std::nullopt;
  }
  return standards;
}

std::vector<CheckedTag> JudgeUploadedTags(std::vector<UploadedTag> tags, const std::vector<LimitsChoice>& choices,
                                          const CalibratorIdentity& calibrator, const Judgement& judgement,
                                          std::vector<std::string>& warnings) {
  std::vector<CheckedTag> checked;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    const LimitsChoice* choice = i < choices.size() ? &choices[i] : nullptr;
    // The name and the standards are taken here, while the tag is still whole; the check below
    // moves it away.
    const std::string name = tags[i].tag.value_or("a tag without a name");
    std::optional<std::vector<StandardUsed>> standards;
    if (judgement.store != nullptr) {
      standards = StandardsOfTag(*judgement.store, calibrator, tags[i]);
      if (!standards) {
        // `standards` stays empty, so the site's own rule applies below and the tag is still
        // judged.
        warnings.push_back(name + ": the register of reference standards could not be read (" +
                           judgement.store->error() + "); its certificate names the standards unchecked");
      }
    }
    DecisionRule rule = standards ? RuleWithStandards(judgement.rule.kind, *standards) : judgement.rule;
    // The standards' uncertainty goes first and the site's fills in only where they give none.
    if (!rule.uncertainty) rule.uncertainty = judgement.rule.uncertainty;
    const DeviceDescription device = DeviceOf(choice, tags[i], judgement);
    const LimitsLookup none{std::nullopt, "no limits were looked up"};
    checked.push_back(CheckUploadedTag(std::move(tags[i]), choice != nullptr ? choice->lookup : none, rule));
    CheckedTag& tag = checked.back();
    if (choice != nullptr) tag.recorded_serial = choice->recorded_serial;
    tag.device = device;
    tag.method = MethodOf(choice, judgement);
    tag.standards = std::move(standards);
    if (tag.standards) {
      // Reads the tag's own list, as the local one was moved into it just above.
      for (const StandardUsed& standard : *tag.standards) {
        for (const std::string& warning : standard.warnings) {
          warnings.push_back(name + ": " + standard.role + (standard.serial.empty() ? "" : " " + standard.serial) +
                             ": " + warning);
        }
      }
    }
  }
  return checked;
}

}  // namespace host
