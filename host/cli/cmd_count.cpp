// fci count [--json]: how many results the instrument holds. fci clear [--yes]: erases its
// memory, procedures and results alike, after saying what it holds and asking on a terminal (an
// empty memory has nothing to erase), and says what the memory holds afterwards.
#include <iostream>
#include <string>

#include "host/cli/commands.h"
#include "host/cli/exit_codes.h"
#include "host/cli/instrument_options.h"
#include "host/instrument/instrument_client.h"
#include "host/instrument/instrument_session.h"
#include "host/results/json_output.h"
#include "host/instrument/memory_state.h"
#include "platform/stop_signal.h"
#include "platform/terminal.h"

namespace host {
namespace {

int Count(const InstrumentOptions& options, bool json) {
  InstrumentClient client(options);
  if (!client.Create()) return kExitNoDriver;
  InstrumentSession session(client, options.port);
  if (!session.ReadyForWork()) return kExitNoSession;
  std::int32_t count = 0;
  tagFCISTATUS status = FCI_FAILED;
  client.info()->GetTestResultsCount(session.id(), &count, &status);
  client.Report("GetTestResultsCount", status);
  if (status != FCI_OK) {
    client.Fail("the results could not be counted", status);
    return kExitFailed;
  }
  client.ClearProgress();
  if (json) {
    nlohmann::ordered_json document = VersionedDocument("count");
    document["port"] = "COM" + std::to_string(options.port);
    document["results"] = count;
    std::cout << JsonText(document);
  } else {
    std::cout << count << "\n";
  }
  return kExitOk;
}

// Only a clear "y" or "yes" erases.
bool Confirmed(const MemoryHoldings& holdings) {
  std::cout << "The calibrator's memory holds " << HoldingsText(holdings)
            << ". Erase every procedure and result in it? Results not yet uploaded are lost. [y/N] " << std::flush;
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "YES";
}

int Clear(const InstrumentOptions& options, bool yes) {
  // Results not yet uploaded are lost for good: without a person to ask, only --yes erases.
  if (!yes && !platform::IsTerminal(platform::StandardStream::Input)) {
    std::cerr << "fci: clear erases every procedure and result in the calibrator's memory; give --yes to do so "
                 "without a terminal\n";
    return kExitUsage;
  }
  InstrumentClient client(options);
  if (!client.Create()) return kExitNoDriver;
  InstrumentSession session(client, options.port);
  if (!session.ReadyForWork()) return kExitNoSession;
  // What the memory holds, before anything is asked or erased.
  client.SetStep("listing the memory");
  const MemoryHoldings holdings = CheckHoldings(client, session.id());
  client.ClearProgress();
  if (IsEmpty(holdings)) {
    std::cout << "the calibrator's memory is empty: there was nothing to erase\n";
    return kExitOk;
  }
  if (!yes && !Confirmed(holdings)) {
    std::cout << (platform::StopRequested() ? "\n" : "") << "nothing erased\n";
    return platform::StopRequested() ? kExitInterrupted : kExitFailed;
  }
  client.SetStep("erasing the memory");
  return EraseAndReport(client, session.id()) ? kExitOk : kExitFailed;
}

}  // namespace

void AddMemoryCommands(CLI::App& app, int& exit_code) {
  static InstrumentOptions count_options;
  static bool json = false;
  CLI::App* count = app.add_subcommand("count", "print the number of results in the instrument's memory");
  AddInstrumentOptions(*count, count_options);
  count->add_flag("--json", json, "print the count as JSON");
  count->callback([&exit_code] { exit_code = Count(count_options, json); });

  static InstrumentOptions clear_options;
  static bool yes = false;
  CLI::App* clear = app.add_subcommand("clear", "erase the instrument's memory: every procedure and every result");
  AddInstrumentOptions(*clear, clear_options);
  clear->add_flag("--yes", yes, "erase without asking");
  clear->callback([&exit_code] { exit_code = Clear(clear_options, yes); });
}

}  // namespace host
