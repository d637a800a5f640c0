// fci approve NUMBER --by NAME [--note TEXT]: records in the records' audit trail that the
// certificate NUMBER was approved, by whom and when. A certificate printed before says "not
// approved"; printed again (fci certificate NUMBER) it names who approved it and when.
#include <iostream>

#include "host/cli/commands.h"
#include "host/cli/exit_codes.h"
#include "host/cli/records_access.h"
#include "host/report/certificate_status.h"

namespace host {
namespace {

constexpr std::size_t kLongestNote = 300;

// The characters of a UTF-8 text (a byte that continues one is not counted).
std::size_t Characters(const std::string& text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

bool HasControlCharacter(const std::string& text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// Why the approval cannot be recorded as given; empty when it can.
std::string ApprovalProblem(const std::string& by, const std::string& note) {
  if (by.find_first_not_of(' ') == std::string::npos) return "--by names nobody";
  if (Characters(by) > kLongestApprover)
    return "--by is longer than the " + std::to_string(kLongestApprover) + " characters a certificate has room for";
  if (HasControlCharacter(by)) return "--by holds a control character";
  if (note.size() > kLongestNote) return "--note is longer than " + std::to_string(kLongestNote) + " bytes";
  if (HasControlCharacter(note)) return "--note holds a control character";
  return {};
}

struct ApproveOptions {
  std::string number;
  std::string by;
  std::string note;
};

int Approve(const ApproveOptions& options) {
  const std::string problem = ApprovalProblem(options.by, options.note);
  if (!problem.empty()) {
    std::cerr << "fci: " << problem << "; nothing was approved\n";
    return kExitUsage;
  }
  bool missing = false;
  std::unique_ptr<RecordsStore> store = OpenRecordsToRead(missing);
  if (store == nullptr) {
    if (missing)
      std::cerr << "fci: there are no records at " << RecordsLocation() << ", so no certificate to approve\n";
    return kExitFailed;
  }
  const std::string at = UtcTimestampNow();
  if (!store->ApproveCertificate(options.number, {options.by, at, options.note, CurrentActor().user})) {
    std::cerr << "fci: " << store->error() << "; nothing was approved\n";
    return kExitFailed;
  }
  std::cout << "certificate No. " << options.number << " approved by " << options.by << " at " << at << " in "
            << store->location() << "\n"
            << "fci certificate " << options.number << " --html FILE [--pdf FILE] prints it approved\n";
  return kExitOk;
}

}  // namespace

void AddApproveCommand(CLI::App& app, int& exit_code) {
  static ApproveOptions options;
  CLI::App* approve = app.add_subcommand("approve", "record the approval of a certificate in the audit trail");
  approve->add_option("NUMBER", options.number, "the certificate's number (CAL-2026-000001)")->required();
  approve->add_option("--by", options.by, "who approves it (as the certificate names them)")->required();
  approve->add_option("--note", options.note, "what the approver notes, kept in the records");
  approve->footer(
      "A certificate is approved once. Exit codes: 0 the approval was recorded; 1 it was not (no such "
      "certificate, approved before, or the records cannot be written); 2 the command line is wrong.");
  approve->callback([&exit_code] { exit_code = Approve(options); });
}

}  // namespace host
