// fci standards [--json]: the register of reference standards, every calibration of each
// standard, oldest first, and whether it is in date today.
// fci standards add SERIAL --kind KIND --calibrated DATE --due DATE --certificate NO
// [--uncertainty TEXT] [--json]: enters a calibration of a standard (the calibrator, a pressure
// module). Uploads look the standards they were measured with up in the register by serial
// number and the test date; the certificate names each with its entry.
#include <iostream>

#include "host/cli/commands.h"
#include "host/cli/exit_codes.h"
#include "host/cli/records_access.h"
#include "host/records/record_calendar.h"
#include "host/records/records_location.h"
#include "host/results/json_output.h"

namespace host {
namespace {

using json = nlohmann::ordered_json;

// The options of "standards add" write straight into these fields; List has its own --json
// variable, so the two flags do not mix.
struct AddOptions {
  RegisteredStandard standard;
  bool json = false;
};

// A text that was never given becomes null in the JSON, so a reader need not treat "" as a value.
json Null(const std::string& text) { return text.empty() ? json(nullptr) : json(text); }

// Whether an entry is the last calibration of its standard in `all`.
bool Current(const RegisteredStandard& standard, const std::vector<RegisteredStandard>& all) {
  // The dates are compared as text, which gives calendar order as long as they are written year
  // first with fixed widths: "2026-01-15" is after "2025-12-31". Two entries of one serial with
  // the same date do not supersede each other, and an entry compared with itself changes nothing.
  for (const RegisteredStandard& other : all) {
    if (other.serial == standard.serial && other.entry.calibrated > standard.entry.calibrated) return false;
  }
  return true;
}

// The uncertainty appears twice: as the text entered, and as a number in percent of span, which is
// null when the text cannot be read as one. "past_due" looks at the due date alone, so a
// superseded entry can be past due here, while the table shows it only as superseded.
json StandardJson(const RegisteredStandard& standard, const std::string& today, bool current) {
  const std::optional<double> u = UncertaintyPctSpan(standard.entry.uncertainty);
  return {{"serial", standard.serial},
          {"kind", standard.entry.kind},
          {"calibrated", standard.entry.calibrated},
          {"due", standard.entry.due},
          {"certificate", standard.entry.certificate},
          {"uncertainty", Null(standard.entry.uncertainty)},
          {"uncertainty_pct_span", u ? json(*u) : json(nullptr)},
          {"current", current},
          {"past_due", today > standard.entry.due},
          {"added_at", standard.added_at},
          {"user", standard.user}};
}

// Two spaces always follow, so a width of 12 takes 14 columns and neighbouring texts never touch.
// A text longer than the width is not cut; it pushes the rest of its row to the right. The size
// test also keeps the unsigned subtraction from wrapping.
std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text + "  ";
}

// Being superseded comes before the due date, since a later calibration has replaced the entry.
// The due date itself still counts as in date: due 2027-01-15 turns to PAST DUE on 2027-01-16.
std::string State(const RegisteredStandard& standard, const std::string& today, bool current) {
  if (!current) return "superseded";
  return today > standard.entry.due ? "PAST DUE" : "in date";
}

// Missing records are listed as an empty register with exit code 0; records that cannot be opened
// or read give kExitFailed. Today's date is read once, so every entry is judged against the same
// day even if the listing runs past midnight.
int List(bool as_json) {
  const std::string today = LocalDateToday();
  const std::string shown = ShownLocation(RecordsLocation());
  bool missing = false;
  std::unique_ptr<RecordsStore> store = OpenRecordsToRead(missing);
  if (store == nullptr && !missing) return kExitFailed;
  std::vector<RegisteredStandard> standards;
  if (store != nullptr && !store->Standards(standards)) {
    std::cerr << "fci: " << store->error() << "\n";
    return kExitFailed;
  }
  if (as_json) {
    json document = VersionedDocument("standards");
    document["location"] = shown;
    document["today"] = today;
    // Starting from an explicit array makes an empty register print as [] and not as null.
    json list = json::array();
    for (const RegisteredStandard& standard : standards)
      list.push_back(StandardJson(standard, today, Current(standard, standards)));
    document["standards"] = list;
    std::cout << JsonText(document);
    return kExitOk;
  }
  if (standards.empty()) {
    std::cout << "no reference standard is registered (records " << shown
              << "); fci standards add SERIAL --kind ... enters one\n";
    return kExitOk;
  }
  // The headings use the same widths as the rows below, so a width changed in one must be changed
  // in the other. The uncertainty comes last and unpadded because it is free text of any length.
  std::cout << "reference standards (records " << shown << ", today " << today << "):\n"
            << Padded("serial", 12) << Padded("kind", 16) << Padded("calibrated", 10) << Padded("due", 10)
            << Padded("certificate", 14) << Padded("state", 10) << "uncertainty\n";
  for (const RegisteredStandard& standard : standards) {
    const StandardEntry& entry = standard.entry;
    std::cout << Padded(standard.serial, 12) << Padded(entry.kind, 16) << Padded(entry.calibrated, 10)
              << Padded(entry.due, 10) << Padded(entry.certificate, 14)
              << Padded(State(standard, today, Current(standard, standards)), 10)
              << (entry.uncertainty.empty() ? "not stated" : entry.uncertainty) << "\n";
  }
  return kExitOk;
}

// The records are opened for writing first, then RegisterStandard decides whether the entry is
// taken; its refusal and a failed write both end in kExitFailed with the store's own reason.
// Nothing is printed on standard output until the entry is registered.
int Add(const AddOptions& options) {
  const std::string today = LocalDateToday();
  std::unique_ptr<RecordsStore> store = OpenRecordsToRecord("the standard was not registered");
  if (store == nullptr) return kExitFailed;
  RegisteredStandard standard = options.standard;
  std::int64_t id = 0;
  if (!store->RegisterStandard(standard, today, &id)) {
    std::cerr << "fci: the standard " << standard.serial << " was not registered: " << store->error() << "\n";
    return kExitFailed;
  }
  standard.id = id;
  const std::optional<double> u = UncertaintyPctSpan(standard.entry.uncertainty);
  // The JSON leaves out the notes printed further down; a reader finds the same facts in
  // "uncertainty", "uncertainty_pct_span" and "past_due".
  if (options.json) {
    json document = VersionedDocument("standards.add");
    document["location"] = store->location();
    document["standard"] = StandardJson(standard, today, true);
    std::cout << JsonText(document);
    return kExitOk;
  }
  const StandardEntry& entry = standard.entry;
  std::cout << "registered " << standard.serial << " (" << entry.kind << "): calibrated " << entry.calibrated
            << ", due " << entry.due << ", certificate " << entry.certificate << ", uncertainty "
            << (entry.uncertainty.empty() ? "not stated" : entry.uncertainty) << ", in " << store->location() << "\n";
  // There are three cases: no text at all, a text that does not read as a percentage of span, and
  // one that does, such as "0.05 %", which needs no note. The first two are registered all the
  // same.
  if (entry.uncertainty.empty()) {
    std::cout << "without an uncertainty its certificates say: measurement uncertainty not evaluated\n";
  } else if (!u) {
    std::cout << "its uncertainty is not written as a percentage of span (\"0.05 %\"): it is stated on the "
                 "certificates, and the decision rule gets no uncertainty from it\n";
  }
  // A standard past its due date is still entered, and the exit code stays 0; this is only a note.
  if (today > entry.due) std::cout << "note: it is past due today\n";
  return kExitOk;
}

}  // namespace

void AddStandardsCommands(CLI::App& app, int& exit_code) {
  // These must be static because the options and callbacks refer to them after this function has
  // returned.
  static bool json_list = false;
  static AddOptions add_options;
  CLI::App* standards = app.add_subcommand("standards", "list the register of reference standards");
  standards->add_flag("--json", json_list, "print it as JSON");
  standards->footer(
      "Each entry is one calibration of a standard; a standard calibrated again gets a new entry, and an upload\n"
      "takes the one that held on its test date. Exit codes: 0 listed; 1 the records cannot be read.");
  CLI::App* add = standards->add_subcommand("add", "enter a calibration of a reference standard in the register");
  // This has to be a reference: the options below must fill the static add_options that the
  // callback hands to Add, and a copy would leave it empty.
  RegisteredStandard& standard = add_options.standard;
  add->add_option("SERIAL", standard.serial, "the standard's serial number, as the instrument reports it")->required();
  add->add_option("--kind", standard.entry.kind, "what it is: calibrator, pressure module, ...")->required();
  // The dates are taken as plain text; type_name only changes the word shown in the help, so a
  // wrong date is not refused during parsing but when Add registers the entry.
  add->add_option("--calibrated", standard.entry.calibrated, "the date of its calibration, 2026-01-15")
      ->required()
      ->type_name("DATE");
  add->add_option("--due", standard.entry.due, "the date its next calibration is due, 2027-01-15")
      ->required()
      ->type_name("DATE");
  add->add_option("--certificate", standard.entry.certificate, "the number of its calibration certificate")
      ->required()
      ->type_name("NO");
  // This is the one value that is not required; left out, it stays empty and is reported as null
  // in the JSON and "not stated" in the text.
  add->add_option("--uncertainty", standard.entry.uncertainty,
                  "the expanded uncertainty its certificate states; written as \"0.05 %\" (of span, k = 2) it "
                  "enters the decision rule")
      ->type_name("TEXT");
  add->add_flag("--json", add_options.json, "print the entry as JSON");
  add->footer(
      "Refused: a date that is not one, a calibration after today, a due date not after it, a calibration of\n"
      "the standard already registered (same date or certificate). Exit codes: 0 registered; 1 refused or\n"
      "the records cannot be written.");
  add->callback([&exit_code] { exit_code = Add(add_options); });
  // This callback also runs for "standards add", so the list is printed only when no subcommand
  // was given; otherwise List would follow the entry with the whole register and replace its exit
  // code.
  standards->callback([standards, &exit_code] {
    if (standards->get_subcommands().empty()) exit_code = List(json_list);
  });
}

}  // namespace host
