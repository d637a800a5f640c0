// fci's JSON on failure: a command run with --json that fails prints a JSON document all the
// same, so that a script never meets an empty standard output. Its own document, when it
// printed one, gains an "error" member; otherwise the error document stands alone:
//   {"schema": 1, "kind": "fci.error", "command": "id", "exit_code": 4,
//    "exit_meaning": "no session: ...", "messages": ["no session on COM1: ...", ...]}
// The messages are the lines fci wrote on standard error (still written there), without
// their "fci: ". Described by schemas/error.schema.json.
#pragma once

#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace host {

class JsonFailureOutput {
 public:
  JsonFailureOutput();
  ~JsonFailureOutput();
  JsonFailureOutput(const JsonFailureOutput&) = delete;
  JsonFailureOutput& operator=(const JsonFailureOutput&) = delete;

  // Watches every subcommand of `app` that has a --json option: the one run with it starts
  // this output once its command line is parsed.
  void Watch(CLI::App& app);
  // From now on, standard error is kept as well as written and, when the command's document
  // goes to standard output (`document_on_stdout`), standard output is held until Finish.
  void Start(const std::string& command, bool document_on_stdout);
  // Once the command is over: what it printed, with the error added when it failed.
  void Finish(int exit_code);

 private:
  void WatchCommand(CLI::App& command, const std::string& name);
  struct Streams;
  std::unique_ptr<Streams> streams_;
  std::string command_;
  bool document_on_stdout_ = false;
};

// The error document of `command` that ended with `exit_code`, with the fci lines of `stderr`.
nlohmann::ordered_json ErrorDocument(const std::string& command, int exit_code, const std::string& stderr_text);

// The name of the subcommand in a command line that asks for JSON ("--json" among its
// arguments), else empty.
std::string JsonCommandOf(int argc, const char* const* argv);

}  // namespace host
