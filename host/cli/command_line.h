// How fci answers a command line it cannot run: help and --version as asked, an unknown
// command with the nearest one named, every other mistake with its reason; exit code 2 for
// every usage error, never the parser's own numbers.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace host {

// The command of `names` nearest to `word` by edit distance, or empty when none is close.
std::string NearestCommand(const std::string& word, const std::vector<std::string>& names);

// Prints what `error` means and returns the exit code.
int ReportParseError(CLI::App& app, const CLI::ParseError& error, int argc, char** argv);

}  // namespace host
