// fci certificate NUMBER --html FILE [--pdf FILE]: prints a certificate again from the records:
// its content as it was issued, byte for byte, marked "re-issued" with today's date, and with
// its approval as the records now hold it.
#include <iostream>

#include "host/cli/commands.h"
#include "host/cli/exit_codes.h"
#include "host/cli/records_access.h"
#include "host/cli/report_writing.h"
#include "host/records/sha256.h"
#include "host/report/certificate_status.h"
#include "host/report/report_pdf.h"
#include "host/results/text_file.h"

namespace host {
namespace {

// An empty `pdf` means that no PDF was asked for.
struct CertificateOptions {
  std::string number;
  std::string html;
  std::string pdf;
};

// Checks the output paths, the browser, the record and its hash before anything is written, so
// that a failure in one of these leaves no certificate behind. The HTML goes out first, then the
// PDF, and the files are noted in the records last.
int Reissue(const CertificateOptions& options) {
  std::string error;
  if (!CanWriteOutput(options.html, error) || !CanWriteOutput(options.pdf, error)) {
    std::cerr << "fci: " << error << "; no certificate was written\n";
    return kExitFailed;
  }
  std::optional<std::string> chromium;
  // The assignment inside the condition runs only when a PDF is wanted. From here on, a filled
  // `chromium` therefore also tells that a PDF has to be printed.
  if (!options.pdf.empty() && !(chromium = FindChromium())) {
    std::cerr << "fci: no certificate written: Chromium is not installed (looked for FCI_CHROMIUM, and for chromium, "
                 "chromium-browser and google-chrome on PATH), so no PDF can be printed\n";
    return kExitFailed;
  }
  bool missing = false;
  std::unique_ptr<RecordsStore> store = OpenRecordsToRead(missing);
  if (store == nullptr) {
    if (missing) std::cerr << "fci: there are no records at " << RecordsLocation() << ", so no certificate\n";
    return kExitFailed;
  }
  const std::optional<IssuedCertificate> certificate = store->FindCertificate(options.number);
  if (!certificate) {
    // An empty result has two causes, told apart by the store's error text: empty means the number
    // is unknown, otherwise the lookup itself failed.
    std::cerr << "fci: "
              << (store->error().empty()
                      ? "there is no certificate No. " + options.number + " in the records at " + store->location()
                      : store->error())
              << "\n";
    return kExitFailed;
  }
  // What the records keep is what was printed; a content that no longer fits its hash was
  // changed behind fci's back and is not printed as the certificate.
  if (Sha256Hex(certificate->content) != certificate->content_hash) {
    std::cerr << "fci: the content of certificate No. " << options.number
              << " in the records is not as it was issued; fci records verify names what was changed\n";
    return kExitFailed;
  }
  CertificateStatus status;
  // The first ten characters of a timestamp are its date: 2026-12-22T07:50:00Z gives 2026-12-22.
  status.issued_on = certificate->issued_at.substr(0, 10);
  status.reissued_on = UtcTimestampNow().substr(0, 10);
  if (!certificate->approvals.empty()) {
    const CertificateApproval& approval = certificate->approvals.front();
    status.approval = Approval{approval.by, approval.at, approval.note};
  }
  // The status is put in only after the hash check, because the hash covers the content as issued,
  // without the re-issue date or a later approval.
  const std::string html = WithStatus(certificate->content, status);
  const bool html_out = options.html == kStandardOutput;
  // When the certificate itself goes to standard output, the messages move to standard error so
  // that they do not end up inside the HTML.
  std::ostream& said = html_out ? std::cerr : std::cout;
  if (html_out) {
    // The flush has to come before the test, since a failed write of buffered text may not show
    // until then.
    std::cout << html << std::flush;
    if (!std::cout) {
      std::cerr << "fci: cannot write the certificate to standard output\n";
      return kExitFailed;
    }
  } else if (!WriteTextFile(options.html, html, &error)) {
    std::cerr << "fci: " << error << "\n";
    return kExitFailed;
  } else {
    said << "certificate No. " << options.number << " re-issued to " << options.html << "\n";
  }
  if (chromium) {
    // Prints from the HTML in memory, not from the written file, so a PDF can also be made when
    // the HTML went to standard output.
    if (!PrintToPdf(*chromium, html, options.pdf, error)) {
      std::cerr << "fci: no PDF written to " << options.pdf << ": " << error << "\n";
      return kExitFailed;
    }
    said << "PDF written to " << options.pdf << "\n";
  }
  said << (status.approval ? "approved by " + status.approval->by + " at " + status.approval->at
                           : std::string("not approved (fci approve ") + options.number + " --by NAME)")
       << "\n";
  // An empty name stands for an output that left no file to note: HTML sent to standard output, or
  // no PDF asked for.
  for (const std::string& file : {html_out ? std::string() : options.html, options.pdf}) {
    if (file.empty()) continue;
    // A failure here is only a warning and the exit code stays 0, because the files have already
    // been written.
    if (!store->RecordCertificate(certificate->calibration_id, file, UtcTimestampNow())) {
      std::cerr << "fci: warning: the file " << file << " was not noted in the records: " << store->error() << "\n";
    }
  }
  return kExitOk;
}

}  // namespace

void AddCertificateCommand(CLI::App& app, int& exit_code) {
  // Static because the parser fills these fields and runs the callback after this function has
  // returned; a local would be gone by then. For the same reason the caller's `exit_code`,
  // captured by reference, must outlive the parsing.
  static CertificateOptions options;
  CLI::App* certificate =
      app.add_subcommand("certificate", "print a certificate again from the records, marked re-issued");
  certificate->add_option("NUMBER", options.number, "the certificate's number (CAL-2026-000001)")->required();
  certificate->add_option("--html", options.html, "write it as one HTML file to FILE (-: standard output)")->required();
  AddPdfOption(*certificate, options.pdf);
  certificate->footer(
      "The content is the certificate as issued, byte for byte; only the re-issue date and the approval are new.\n"
      "Exit codes: 0 written; 1 not (no such certificate, the records cannot be read, a file not written).");
  certificate->callback([&exit_code] { exit_code = Reissue(options); });
}

}  // namespace host
