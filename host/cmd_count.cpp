// fci count: how many results the instrument holds. fci clear [--yes]: erases its memory,
// after asking on a terminal.
#include <iostream>
#include <string>

#include "host/commands.h"
#include "host/instrument_client.h"
#include "host/instrument_session.h"
#include "host/status_names.h"
#include "platform/terminal.h"

namespace host {
namespace {

// Gives 0 only after the number is printed; a client, session or status failure gives 1. The
// session is declared after the client it refers to, so it is destroyed first.
int Count(const InstrumentOptions& options) {
  InstrumentClient client(options);
  if (!client.Create()) return 1;
  InstrumentSession session(client, options.port);
  if (!session.opened()) return 1;
  std::int32_t count = 0;
  // Starts as a failure, so a call that returns without writing a status is not taken for a count
  // of 0.
  tagFCISTATUS status = FCI_FAILED;
  client.info()->GetTestResultsCount(session.id(), &count, &status);
  client.Report("GetTestResultsCount", status);
  if (status != FCI_OK) {
    std::cerr << "fci: the results could not be counted: " << StatusName(status) << "\n";
    return 1;
  }
  std::cout << count << "\n";
  return 0;
}

// Only a clear "y" or "yes" erases.
bool Confirmed() {
  std::cout << "Erase every procedure and result in the calibrator's memory? [y/N] " << std::flush;
  std::string answer;
  // End of input or a failed read counts as a no.
  if (!std::getline(std::cin, answer)) return false;
  // The whole line must match: "Yes" or "y " with a trailing space declines, as does an empty
  // line.
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "YES";
}

// Consent is settled before the client is created, so a refusal returns 1 without opening a
// session.
int Clear(const InstrumentOptions& options, bool yes) {
  if (!yes) {
    // Results not yet uploaded are lost for good: without a person to ask, only --yes erases.
    if (!platform::IsTerminal(platform::StandardStream::Input)) {
      std::cerr << "fci: clear erases the calibrator's memory; give --yes to do so without a terminal\n";
      return 1;
    }
    if (!Confirmed()) {
      std::cout << "nothing erased\n";
      return 1;
    }
  }
  InstrumentClient client(options);
  if (!client.Create()) return 1;
  InstrumentSession session(client, options.port);
  if (!session.opened()) return 1;
  tagFCISTATUS status = FCI_FAILED;
  client.info()->ClearMemory(session.id(), &status);
  client.Report("ClearMemory", status);
  if (status != FCI_OK) {
    std::cerr << "fci: the memory was not erased: " << StatusName(status) << "\n";
    return 1;
  }
  std::cout << "memory erased\n";
  return 0;
}

}  // namespace

void AddMemoryCommands(CLI::App& app, int& exit_code) {
  // Static because the callback runs during parsing, after this function has returned. `exit_code`
  // is captured by reference, so the caller's variable must outlive the parse.
  static InstrumentOptions count_options;
  CLI::App* count = app.add_subcommand("count", "print the number of results in the instrument's memory");
  AddInstrumentOptions(*count, count_options);
  count->callback([&exit_code] { exit_code = Count(count_options); });

  static InstrumentOptions clear_options;
  // Stays false unless the flag is given, which sends Clear to the terminal check and the
  // question.
  static bool yes = false;
  CLI::App* clear = app.add_subcommand("clear", "erase the instrument's memory");
  AddInstrumentOptions(*clear, clear_options);
  clear->add_flag("--yes", yes, "erase without asking");
  clear->callback([&exit_code] { exit_code = Clear(clear_options, yes); });
}

}  // namespace host
