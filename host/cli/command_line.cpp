/*
 * Turns a failed parse into the message and exit code the user gets. ReportParseError sorts the
 * exception by its type, then searches the raw arguments for a command word; for an unknown one it
 * asks NearestCommand, which ranks the names by EditDistance, for a suggestion.
 */
#include "host/cli/command_line.h"

#include <algorithm>
#include <iostream>

#include "host/cli/exit_codes.h"

namespace host {
namespace {

// Keeps a single row of the Levenshtein table: after pass i, row[j] is the cost of turning the
// first i letters of a into the first j of b, so "uplod" against "upload" ends at 1.
std::size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // Saved before row[j] is overwritten, because the next column needs it as its diagonal.
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The first word of the command line that is not an option (nor an option's value).
std::string FirstWord(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--trace") {
      ++i;
      continue;
    }
    if (!word.empty() && word[0] != '-') return word;
  }
  return {};
}

}  // namespace

std::string NearestCommand(const std::string& word, const std::vector<std::string>& names) {
  std::string best;
  std::size_t best_distance = 0;
  for (const std::string& name : names) {
    const std::size_t distance = EditDistance(word, name);
    // Strictly less, so on a tie the earlier name stays.
    if (best.empty() || distance < best_distance) {
      best = name;
      best_distance = distance;
    }
  }
  // Close enough to be a slip: at most a third of the word changed, and at least one letter kept.
  if (best.empty() || best_distance > std::max<std::size_t>(1, word.size() / 3 + 1)) return {};
  return best;
}

int ReportParseError(CLI::App& app, const CLI::ParseError& error, int argc, char** argv) {
  if (dynamic_cast<const CLI::CallForHelp*>(&error) != nullptr ||
      dynamic_cast<const CLI::CallForAllHelp*>(&error) != nullptr ||
      dynamic_cast<const CLI::CallForVersion*>(&error) != nullptr) {
    app.exit(error);
    return kExitOk;
  }
  if (dynamic_cast<const CLI::RuntimeError*>(&error) != nullptr) return error.get_exit_code();

  std::vector<std::string> names;
  // The empty filter yields every subcommand; called without an argument, CLI11 gives only the
  // parsed ones.
  for (const CLI::App* command : app.get_subcommands({})) names.push_back(command->get_name());
  const std::string word = FirstWord(argc, argv);
  const bool known = std::find(names.begin(), names.end(), word) != names.end();
  // When no word was found, the parser's own reason below is printed instead.
  if (!word.empty() && !known) {
    std::cerr << "fci: unknown command \"" << word << "\"";
    const std::string nearest = NearestCommand(word, names);
    if (!nearest.empty()) std::cerr << "; did you mean \"" << nearest << "\"?";
    std::cerr << "\nRun 'fci --help' for the commands.\n";
    return kExitUsage;
  }
  std::cerr << "fci: " << error.what() << "\nRun 'fci " << (known ? word + " " : std::string()) << "--help' for its "
            << "options.\n";
  return kExitUsage;
}

}  // namespace host
