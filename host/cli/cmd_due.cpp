// fci due [--within DAYS] [--json]: the devices whose last passing calibration (PASS, or
// ADJUSTED: failed as found, passed as left) is older than their interval, or will be within
// DAYS, oldest first; those never passed come first. The interval is the device's own (the
// tags file's interval_days, recorded when it was downloaded) or 365 days.
#include <iostream>

#include "host/cli/commands.h"
#include "host/cli/due_devices.h"
#include "host/cli/exit_codes.h"
#include "host/cli/records_access.h"
#include "host/records/record_calendar.h"
#include "host/records/records_json.h"
#include "host/records/records_location.h"
#include "host/results/json_output.h"

namespace host {
namespace {

// Reads the due devices once and prints them on standard output, as an aligned table or as one
// JSON document. The callback registered by AddDueCommand runs Due, which has ReadDueDevices fill
// the list for today's date and the chosen horizon, then shows it in the order received. The
// options are static because the parser fills them and the callback reads them after AddDueCommand
// has returned. An empty list still exits with kExitOk.
struct DueOptions {
  std::int64_t within = 0;
  bool json = false;
};

// The two extra spaces keep a text that overruns its column apart from the next one: "tag" at
// width 12 takes 14 characters, and a 15-character tag takes 17.
std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text + "  ";
}

// The missing date is handled first because the other branches dereference it. A negative
// days_overdue counts the days still to go, so -5 reads "in 5 days".
std::string WhenDue(const DueDevice& device) {
  if (!device.due_date) return "now (never passed)";
  if (device.days_overdue > 0) return *device.due_date + ", " + std::to_string(device.days_overdue) + " days overdue";
  if (device.days_overdue == 0) return *device.due_date + ", today";
  return *device.due_date + ", in " + std::to_string(-device.days_overdue) + " days";
}

int Due(const DueOptions& options) {
  const std::string today = LocalDateToday();
  std::vector<DueDevice> due;
  if (!ReadDueDevices(today, options.within, due)) return kExitFailed;
  const std::string shown = ShownLocation(RecordsLocation());
  if (options.json) {
    nlohmann::ordered_json document = VersionedDocument("due");
    document["location"] = shown;
    document["today"] = today;
    document["within_days"] = options.within;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const DueDevice& device : due) list.push_back(DueJson(device));
    document["devices"] = list;
    std::cout << JsonText(document);
    return kExitOk;
  }
  const std::string horizon = options.within > 0 ? " within " + std::to_string(options.within) + " days" : "";
  if (due.empty()) {
    std::cout << "no device is due" << horizon << " (" << today << ", records " << shown << ")\n";
    return kExitOk;
  }
  std::cout << due.size() << " device" << (due.size() == 1 ? " is" : "s are") << " due" << horizon << " (" << today
            << ", records " << shown << "), oldest first:\n";
  std::cout << Padded("tag", 12) << Padded("location", 20) << Padded("last passed", 16) << Padded("interval", 18)
            << "due\n";
  for (const DueDevice& device : due) {
    std::string last = device.last_pass.value_or("never");
    // A time such as 2026-12-22T14:05 has its 'T' at index 10 and is shown as 2026-12-22 14:05,
    // which just fills the 16-character column. The size test keeps "never" and a bare date of 10
    // characters from being indexed past their end.
    if (last.size() > 10 && last[10] == 'T') last[10] = ' ';
    std::cout << Padded(device.tag, 12) << Padded(device.location.value_or("-"), 20) << Padded(last, 16)
              << Padded(std::to_string(device.interval_days) + " days" + (device.default_interval ? " (default)" : ""),
                        18)
              << WhenDue(device) << "\n";
  }
  return kExitOk;
}

}  // namespace

void AddDueCommand(CLI::App& app, int& exit_code) {
  static DueOptions options;
  CLI::App* due = app.add_subcommand("due", "the devices due for calibration, oldest first");
  // The check refuses negative numbers at parsing, so Due sees zero or more, and zero leaves the
  // horizon out of the text.
  due->add_option("--within", options.within, "also those that fall due within DAYS from today")
      ->check(CLI::NonNegativeNumber)
      ->type_name("DAYS");
  due->add_flag("--json", options.json, "print the list as JSON");
  due->footer(
      "A device is due when its last passing calibration (PASS or ADJUSTED) is older than its interval: the\n"
      "tags file's interval_days when it was downloaded, else 365 days. Exit codes: 0 listed (due or not);\n"
      "1 the records cannot be read.");
  due->callback([&exit_code] { exit_code = Due(options); });
}

}  // namespace host
