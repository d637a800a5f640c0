// hvcsim: a simulated field calibrator on a pseudo-terminal, and the technician who runs
// its procedures in the field (hvcsim field-run).
#include <CLI/CLI.hpp>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "sim/directory_store.h"
#include "sim/engine.h"
#include "sim/field_run.h"
#include "sim/nameplates.h"
#include "sim/serve.h"

namespace {

// The one reading of the host clock: it sets the end of a field run and the instrument's clock at
// power-on.
std::int64_t UnixNowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The faults of the instrument (hvcsim) or of the technician (hvcsim field-run), for --help.
std::string FaultHelp(bool field_run) {
  std::string text = "Faults (--fault NAME or NAME=VALUE, repeatable):\n";
  for (const sim::FaultSpec& fault : sim::FaultTable()) {
    if (fault.field_run != field_run) continue;
    std::string name(fault.name);
    if (!fault.parameter.empty()) name += "=" + std::string(fault.parameter);
    // Pads the name to column 22 so that the effects line up: a 12-character name gets 10 spaces.
    // A name of 22 characters or more gets a single space, since subtracting its unsigned size
    // from 22 would wrap to a huge count.
    text += "  " + name + std::string(name.size() < 22 ? 22 - name.size() : 1, ' ') + std::string(fault.effect);
    if (!fault.parameter.empty() && !fault.fallback.empty()) text += " (default " + std::string(fault.fallback) + ")";
    text += "\n";
  }
  return text;
}

// Adds the faults given to the plan; false, with the reason on standard error, for one that is
// unknown, malformed, or not of this program (an instrument fault given to field-run, or
// the other way round).
bool AddFaults(const std::vector<std::string>& faults, bool field_run, sim::FaultPlan& plan) {
  for (const std::string& fault : faults) {
    // The lookup serves only to tell the two programs' faults apart. A null result passes this
    // check and goes on to plan.Add, which supplies the message for a fault it refuses.
    const sim::FaultSpec* spec = sim::FindFault(fault);
    if (spec != nullptr && spec->field_run != field_run) {
      std::cerr << "hvcsim: " << spec->name
                << (field_run ? " is a fault of the instrument: give it to hvcsim itself\n"
                              : " is a fault of the technician: give it to hvcsim field-run\n");
      return false;
    }
    std::string error;
    if (!plan.Add(fault, error)) {
      std::cerr << "hvcsim: " << error << "\n";
      return false;
    }
  }
  return true;
}

// Checks the folder, opens the store, reads the nameplates and only then runs, so a wrong path or
// tags file ends the command before any procedure is played. Returns 1 for each of those failures
// and for a run that reports problems, otherwise 0.
int RunFieldCommand(const std::string& memory, std::uint64_t seed, const std::vector<std::string>& tags,
                    std::size_t capacity, const sim::FaultPlan& faults, const std::string& tags_file) {
  // A field run works on procedures already stored: a folder that is not there is a mistake
  // (a misspelt path), never a new empty memory.
  std::error_code error;
  // The overload with an error code does not throw: a path that cannot be examined counts as no
  // folder and gets the same message.
  if (!std::filesystem::is_directory(memory, error)) {
    std::cerr << "hvcsim: no memory folder " << memory << "; give the folder of hvcsim --memory\n";
    return 1;
  }
  sim::DirectoryStore store(memory);
  if (!store.ok()) {
    std::cerr << "hvcsim: cannot use the memory folder " << memory << "\n";
    return 1;
  }
  sim::FieldRunOptions options;
  // Without a tags file the nameplates map stays empty, and each device then gets its serial from
  // the seed.
  if (!tags_file.empty()) {
    std::string problem;
    if (!sim::ReadNameplates(tags_file, options.nameplates, problem)) {
      std::cerr << "hvcsim: " << problem << "; give the tags file the procedures were downloaded from\n";
      return 1;
    }
  }
  options.seed = seed;
  options.tags = tags;
  options.capacity = capacity;
  // The end comes from the host clock and not from the seed, so the same seed used at another time
  // is given another end.
  options.end = sim::StampFromUnixMs(UnixNowMs());
  options.faults = faults;
  // A default configuration supplies the instrument's name and the file limit, here "HVC740
  // 74012345" and 64. The --model and --serial options belong to the serving command and do not
  // reach a field run.
  const sim::InstrumentConfig defaults;
  options.instrument = defaults.model + " " + defaults.serial;
  options.max_files = defaults.max_files;
  const sim::FieldRunReport report = sim::RunField(store, options);
  // Names go to standard output and complaints to standard error, so a script can read the first
  // alone. A run that did part of its work prints both and still returns 1.
  for (const std::string& name : report.ran) std::cout << "ran " << name << ": " << name << ".1 " << name << ".2\n";
  for (const std::string& problem : report.problems) std::cerr << "hvcsim: " << problem << "\n";
  // Finding nothing to run is reported but is no failure: problems is empty here, so the status
  // below is 0.
  if (report.ran.empty() && report.problems.empty()) std::cerr << "hvcsim: no procedures in " << memory << "\n";
  return report.problems.empty() ? 0 : 1;
}

}  // namespace

// Options are bound to local variables, the parser fills them, and then either the field run or
// the serving instrument takes over. Status 2 means a refused fault and 1 a memory folder that
// cannot be used; otherwise the status is that of the parser, RunFieldCommand or ServeOnPty.
int main(int argc, char** argv) {
  CLI::App app{
      "hvcsim: a simulated field calibrator on a pseudo-terminal; runs until SIGINT, SIGTERM, SIGHUP or SIGQUIT"};
  app.footer(FaultHelp(false));

  // The options below write straight into this object, so an option left out keeps the struct's
  // default, which capture_default_str also shows in the help.
  sim::InstrumentConfig config;
  std::string link, memory;
  bool no_pacing = false;
  std::vector<std::string> faults;
  app.add_option("--link", link, "make PATH a symbolic link to the pty's device (removed at exit)");
  app.add_option("--memory", memory,
                 "instrument memory as a folder, one file per instrument file (created when missing); "
                 "without it the memory lives only as long as the program");
  app.add_option("--model", config.model, "model the instrument reports")->capture_default_str();
  app.add_option("--firmware", config.firmware, "firmware version it reports")->capture_default_str();
  app.add_option("--serial", config.serial, "serial number it reports")->capture_default_str();
  app.add_option("--battery", config.battery, "battery voltage it reports")->capture_default_str();
  app.add_option("--capacity", config.capacity, "bytes of file memory")->capture_default_str();
  app.add_flag("--no-pacing", no_pacing,
               "pass bytes both ways at once instead of at the line rate the client set (9600 8N1 until it sets one)");
  app.add_option("--fault", faults, "give the instrument a fault (list below); repeatable");

  // The subcommand has variables of its own, so its --memory, --capacity and --fault stay apart
  // from the options of the same names above.
  std::string field_memory;
  std::uint64_t seed = 1;
  std::vector<std::string> tags;
  CLI::App* field =
      app.add_subcommand("field-run",
                         "play the technician: run the stored procedures (all, or the TAGs named) and store their "
                         "as-found (.1) and as-left (.2) result files");
  field->add_option("--memory", field_memory, "the instrument memory folder")->required();
  field->add_option("--seed", seed, "seed of the simulated devices and readings")->capture_default_str();
  // Copied before parsing, so this is the default of 131072 bytes; a --capacity given ahead of
  // field-run does not change it.
  std::size_t field_capacity = config.capacity;
  field->add_option("--capacity", field_capacity, "bytes of file memory the results must fit in (as the instrument's)")
      ->capture_default_str();
  field->add_option("TAG", tags, "procedures to run");
  std::string tags_file;
  field->add_option("--tags", tags_file,
                    "the tags file the procedures were downloaded from: the technician types each device's serial "
                    "from it (a made-up one for a device it does not name)");
  std::vector<std::string> field_faults;
  field->add_option("--fault", field_faults, "give the technician a fault (list below); repeatable");
  field->footer(FaultHelp(true));  // the technician's faults, not the instrument's

  // The macro returns from main on a parse error or a help request. The bound variables hold the
  // user's values only after this line.
  CLI11_PARSE(app, argc, argv);

  // True when the subcommand was given on the command line.
  if (*field) {
    sim::FaultPlan field_plan;
    if (!AddFaults(field_faults, true, field_plan)) return 2;
    return RunFieldCommand(field_memory, seed, tags, field_capacity, field_plan, tags_file);
  }

  if (!AddFaults(faults, false, config.faults)) return 2;
  config.pacing = !no_pacing;
  // Replaces the fixed default moment, so files stored during this run are stamped from the host's
  // present time.
  config.clock_unix_ms = UnixNowMs();

  // Stays null without --memory, the case in which Instrument makes an InMemoryStore.
  std::shared_ptr<sim::MemoryStore> store;
  if (!memory.empty()) {
    auto folder = std::make_shared<sim::DirectoryStore>(memory);
    if (!folder->ok()) {
      std::cerr << "hvcsim: cannot use the memory folder " << memory << "\n";
      return 1;
    }
    store = folder;
  }
  sim::Engine engine(config, store);
  return sim::ServeOnPty(engine, link);
}
