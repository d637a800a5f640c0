// fci site [--json]: the site's settings as the records hold them (every PC of a site that
// shares its records prints the same). fci site set KEY VALUE: sets one ("" unsets it).
#include <iostream>

#include "host/cli/commands.h"
#include "host/cli/exit_codes.h"
#include "host/cli/records_access.h"
#include "host/records/records_location.h"
#include "host/records/site_settings.h"
#include "host/results/json_output.h"

namespace host {
namespace {

// Records that do not exist yet are no error here: the settings then stay an empty map, each key
// shows as unset, and the exit code is 0. Only records that are there but cannot be opened or read
// give kExitFailed.
int Show(bool json) {
  const std::string shown = ShownLocation(RecordsLocation());
  bool missing = false;
  std::unique_ptr<RecordsStore> store = OpenRecordsToRead(missing);
  if (store == nullptr && !missing) return kExitFailed;
  std::map<std::string, std::string> values;
  if (store != nullptr && !store->SiteValues(values)) {
    std::cerr << "fci: " << store->error() << "\n";
    return kExitFailed;
  }
  // Both outputs take the rule and its problem from here, so the text and the JSON cannot disagree
  // about them.
  const SiteSettings site = SiteSettingsOf(values);
  const std::string rule = DecisionRuleKey(site.rule.kind);
  const std::string problem = DecisionRuleProblem(site.rule);
  if (json) {
    nlohmann::ordered_json document = VersionedDocument("site");
    document["records"] = shown;
    nlohmann::ordered_json settings = nlohmann::ordered_json::object();
    // Going by SiteKeys() rather than by the stored values lists unset keys too, as null, in the
    // same order each time.
    for (const SiteKey& key : SiteKeys()) {
      const auto found = values.find(key.name);
      settings[key.name] =
          found == values.end() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(found->second);
    }
    document["settings"] = settings;
    // This is the rule in force, worked out by SiteSettingsOf, while "settings" above holds the
    // stored text; with nothing stored, "settings" has null for decision_rule and this field still
    // names a rule.
    document["decision_rule"] = rule;
    document["uncertainty_pct_span"] =
        site.rule.uncertainty ? nlohmann::ordered_json(*site.rule.uncertainty) : nlohmann::ordered_json(nullptr);
    document["certificate_prefix"] = site.certificate_prefix;
    document["rule_problem"] = problem.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(problem);
    std::cout << JsonText(document);
    return kExitOk;
  }
  std::cout << "site of the records at " << shown << ":\n";
  for (const SiteKey& key : SiteKeys()) {
    const auto found = values.find(key.name);
    std::string value = found == values.end() ? "(not set)" : found->second;
    if (found == values.end() && std::string(key.name) == "decision_rule") value = "(not set: simple)";
    if (found == values.end() && std::string(key.name) == "certificate_prefix")
      value = std::string("(not set: ") + kDefaultCertificatePrefix + ")";
    // The names are padded to 24 columns: "decision_rule" has 13 characters and gets 11 spaces.
    // The subtraction is unsigned, so a key name must not be longer than 24 characters.
    std::cout << "  " << key.name << std::string(24 - std::string(key.name).size(), ' ') << value << "\n";
  }
  if (!problem.empty()) std::cout << "note: " << problem << ": the verdicts give none until it is set\n";
  return kExitOk;
}

// The name and value are checked before the records are opened, so a mistyped setting gives
// kExitUsage without touching them; a failure to open or write gives kExitFailed.
int Set(const std::string& name, const std::string& value) {
  const std::string problem = SiteValueProblem(name, value);
  if (!problem.empty()) {
    std::cerr << "fci: " << problem << "; nothing was set\n";
    return kExitUsage;
  }
  std::unique_ptr<RecordsStore> store = OpenRecordsToRecord("nothing was set");
  if (store == nullptr) return kExitFailed;
  if (!store->SetSiteValue(name, value)) {
    std::cerr << "fci: " << store->error() << "; nothing was set\n";
    return kExitFailed;
  }
  if (value.empty()) {
    std::cout << name << " unset in " << store->location() << "\n";
  } else {
    std::cout << name << " set to \"" << value << "\" in " << store->location() << "\n";
  }
  // The settings are read back whole because the rule is judged on all of them together, not on
  // the one just set. The value is already stored by now, so a problem is only a warning and the
  // exit code stays 0.
  std::map<std::string, std::string> values;
  if (store->SiteValues(values)) {
    const std::string rule_problem = DecisionRuleProblem(SiteSettingsOf(values).rule);
    if (!rule_problem.empty()) std::cerr << "fci: warning: " << rule_problem << ": the verdicts give none\n";
  }
  return kExitOk;
}

}  // namespace

void AddSiteCommands(CLI::App& app, int& exit_code) {
  // The options are bound to these variables by reference and the callbacks run during parsing,
  // after this function has returned, so they must be static; exit_code must outlive the parse as
  // well.
  static bool json = false;
  static std::string name, value;
  std::string keys;
  for (const SiteKey& key : SiteKeys()) keys += std::string("  ") + key.name + ": " + key.meaning + "\n";
  CLI::App* site = app.add_subcommand("site", "show the site's settings that every certificate prints");
  site->add_flag("--json", json, "print them as JSON");
  site->footer("Settings:\n" + keys +
               "They are kept in the records, so every PC that shares them prints the same.\n"
               "Exit codes: 0 shown or set; 1 the records cannot be read or written; 2 the command line is wrong "
               "(an unknown setting or a value it cannot take).");
  CLI::App* set = site->add_subcommand("set", "set one of the site's settings (\"\" unsets it)");
  set->add_option("KEY", name, "the setting")->required();
  set->add_option("VALUE", value, "its value")->required();
  set->callback([&exit_code] { exit_code = Set(name, value); });
  // The callback of "site" also runs when "site set" was given; without this test Show would run
  // too and write its exit code over that of Set.
  site->callback([site, &exit_code] {
    if (site->get_subcommands().empty()) exit_code = Show(json);
  });
}

}  // namespace host
