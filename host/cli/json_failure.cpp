/*
 * Swaps the buffers of std::cout and std::cerr for copying ones while a --json command runs, then
 * merges what was printed with an error document if it failed. Watch hangs a parse callback on the
 * subcommands, and that callback calls Start before the command does its work. Finish puts the
 * real buffers back and decides what reaches standard output. Without a Start, Finish does
 * nothing, so it may be called after any command.
 */
#include "host/cli/json_failure.h"

#include <cstring>
#include <iostream>
#include <streambuf>

#include "host/cli/exit_codes.h"
#include "host/results/json_output.h"

namespace host {
namespace {

// Keeps a copy of what passes and, unless it holds it back, writes it on to `target`.
class KeepingBuffer final : public std::streambuf {
 public:
  // No put area is ever set up, so each character arrives through overflow or xsputn and none can
  // sit in a buffer uncopied.
  KeepingBuffer(std::streambuf* target, bool hold) : target_(target), hold_(hold) {}
  const std::string& kept() const { return kept_; }

 protected:
  int overflow(int c) override {
    // A call with eof carries no character to keep. The answer must differ from eof, which would
    // report a failure and put the stream in a bad state.
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    kept_ += static_cast<char>(c);
    return hold_ ? c : target_->sputc(static_cast<char>(c));
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    kept_.append(text, static_cast<std::size_t>(count));
    return hold_ ? count : target_->sputn(text, count);
  }
  // While holding, a flush such as std::endl reports success and lets nothing out.
  int sync() override { return hold_ ? 0 : target_->pubsync(); }

 private:
  std::streambuf* target_;
  bool hold_;
  std::string kept_;
};

}  // namespace

struct JsonFailureOutput::Streams {
  Streams(bool hold_stdout)
      : out(std::cout.rdbuf(), hold_stdout),
        err(std::cerr.rdbuf(), false),
        saved_out(std::cout.rdbuf(&out)),
        saved_err(std::cerr.rdbuf(&err)) {}
  // Runs before the members are destroyed, so the global streams are not left pointing at dead
  // buffers. After an earlier Restore the null `saved_out` makes it a no-op.
  ~Streams() { Restore(); }
  void Restore() {
    if (saved_out == nullptr) return;
    std::cout.rdbuf(saved_out);
    std::cerr.rdbuf(saved_err);
    saved_out = saved_err = nullptr;
  }
  // The order of these four members matters: `out` and `err` must read the real buffers before the
  // initialisers of `saved_out` and `saved_err` replace them. Otherwise a buffer would become its
  // own target.
  KeepingBuffer out;
  KeepingBuffer err;
  std::streambuf* saved_out;
  std::streambuf* saved_err;
};

// Defaulted here, where Streams is complete, because the unique_ptr needs the full type to delete
// it.
JsonFailureOutput::JsonFailureOutput() = default;
JsonFailureOutput::~JsonFailureOutput() = default;

void JsonFailureOutput::Watch(CLI::App& app) {
  // With a filter, get_subcommands goes through the registered subcommands; without one it lists
  // only those already parsed, and at this point there are none.
  for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; }))
    WatchCommand(*command, command->get_name());
}

void JsonFailureOutput::WatchCommand(CLI::App& command, const std::string& name) {
  // A command of a command (fci records verify) is named by the first word, as fci was called.
  for (CLI::App* inner : command.get_subcommands([](CLI::App*) { return true; })) WatchCommand(*inner, name);
  CLI::Option* json = command.get_option_no_throw("--json");
  if (json == nullptr) return;
  // The callback keeps `this` and the option pointer, so this object and the app must both live
  // through the parse.
  command.parse_complete_callback([this, name, json] {
    if (json->count() == 0) return;
    // A flag prints the document; an option names its file, "-" for standard output.
    const bool on_stdout = json->get_expected_min() == 0 || json->results().front() == "-";
    Start(name, on_stdout);
  });
}

void JsonFailureOutput::Start(const std::string& command, bool document_on_stdout) {
  // The first Start wins. A parse error can bring a second one after the callback has already run,
  // and the name and the swapped buffers must then stay as they are.
  if (streams_) return;
  command_ = command;
  document_on_stdout_ = document_on_stdout;
  std::cout.flush();
  streams_ = std::make_unique<Streams>(document_on_stdout);
}

void JsonFailureOutput::Finish(int exit_code) {
  if (!streams_) return;
  std::cout.flush();
  std::cerr.flush();
  // Must come before anything is printed below, or the text would go into the keeping buffer
  // instead of the real output.
  streams_->Restore();
  const std::string printed = streams_->out.kept();
  const std::string errors = streams_->err.kept();
  streams_.reset();
  if (exit_code == kExitOk) {
    if (document_on_stdout_) std::cout << printed << std::flush;
    return;
  }
  const nlohmann::ordered_json error = ErrorDocument(command_, exit_code, errors);
  if (!document_on_stdout_) {
    // The document went to a file: standard output carries the error only when it is empty.
    if (printed.empty()) std::cout << JsonText(error) << std::flush;
    return;
  }
  // With exceptions off, unparsable text gives a discarded value, which is not an object. Blank
  // output fails to parse as well, so it is tested first and replaced by the error document.
  nlohmann::ordered_json document = nlohmann::ordered_json::parse(printed, nullptr, false);
  if (printed.find_first_not_of(" \t\r\n") == std::string::npos) {
    document = error;
  } else if (document.is_object()) {
    document["error"] = error;
  } else {
    std::cout << printed << std::flush;  // not a document: left as it was
    return;
  }
  std::cout << JsonText(document) << std::flush;
}

nlohmann::ordered_json ErrorDocument(const std::string& command, int exit_code, const std::string& stderr_text) {
  nlohmann::ordered_json messages = nlohmann::ordered_json::array();
  std::size_t start = 0;
  while (start < stderr_text.size()) {
    std::size_t end = stderr_text.find('\n', start);
    if (end == std::string::npos) end = stderr_text.size();
    const std::string line = stderr_text.substr(start, end - start);
    // Only a prefix at the very start counts: "fci: a\n  b\nfci: c" gives the messages "a" and
    // "c".
    if (line.rfind("fci: ", 0) == 0) messages.push_back(line.substr(5));
    // When the last line has no newline, `end` is the text's size, so `start` passes it and the
    // loop ends.
    start = end + 1;
  }
  nlohmann::ordered_json document = VersionedDocument("error");
  document["command"] = command;
  document["exit_code"] = exit_code;
  document["exit_meaning"] = ExitMeaning(exit_code);
  document["messages"] = messages;
  return document;
}

// Scans the raw arguments, so it also works when parsing failed. In `fci --trace t.log id --json`,
// "t.log" is skipped as the value of --trace and "id" is the command.
std::string JsonCommandOf(int argc, const char* const* argv) {
  bool json = false;
  std::string command;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--json") == 0) json = true;
    // The value of an option of the whole program is no command.
    const bool value =
        i > 1 && (std::strcmp(argv[i - 1], "--trace") == 0 || std::strcmp(argv[i - 1], "--records") == 0);
    if (command.empty() && argv[i][0] != '-' && !value) {
      command = argv[i];
    }
  }
  return json ? command : std::string();
}

}  // namespace host
