/*
 * Writes the calibration report as HTML, and as a PDF too when one is asked for. With a records
 * store, each tag whose as-found calibration the store knows asks for a certificate number. The
 * store then drives the work: IssueCertificates hands the numbers to the print callback, which
 * puts them into the frame, builds each certificate's document and writes the files, and its
 * answer decides whether the numbers are kept. Without a store, or with no such calibration, the
 * same callback runs directly with no numbers.
 */
#include "host/cli/report_writing.h"

#include <iostream>

#include "host/cli/certificate_frame.h"
#include "host/cli/records_access.h"
#include "host/records/upload_records.h"
#include "host/report/report_pdf.h"
#include "host/results/text_file.h"

namespace host {
namespace {

bool WriteFiles(const std::string& html, const ReportOutput& output, std::ostream& said, std::string& error) {
  if (output.html == kStandardOutput) {
    // The flush comes before the test, so that output still buffered also shows its failure here.
    std::cout << html << std::flush;
    if (!std::cout) {
      error = "cannot write the report to standard output";
      return false;
    }
  } else if (!WriteTextFile(output.html, html, &error)) {
    return false;
  } else {
    said << "report written to " << output.html << "\n";
  }
  if (output.pdf.empty()) return true;
  const std::optional<std::string> chromium = FindChromium();
  if (!chromium) {
    error =
        "no PDF written: Chromium is not installed (looked for FCI_CHROMIUM, and for chromium, chromium-browser and "
        "google-chrome on PATH). The HTML report (" +
        (output.html == kStandardOutput ? std::string("written to standard output") : output.html) +
        ") prints from any browser";
    return false;
  }
  std::string reason;
  // Chromium gets the HTML text itself, not the file, so a PDF also works when the report went to
  // standard output.
  if (!PrintToPdf(*chromium, html, output.pdf, reason)) {
    error = "no PDF written to " + output.pdf + ": " + reason;
    return false;
  }
  said << "PDF written to " << output.pdf << "\n";
  return true;
}

}  // namespace

void AddPdfOption(CLI::App& command, std::string& pdf) {
  const CLI::Validator not_standard_output(
      [](std::string& path) {
        // CLI11 takes a returned text as the refusal and an empty one as acceptance.
        return path == kStandardOutput ? std::string("a PDF is not written to standard output; name a file")
                                       : std::string();
      },
      "", "");
  command.add_option("--pdf", pdf, "also print it to PDF FILE through headless Chromium (not -)")
      ->check(not_standard_output);
}

// The fields are matched by position, so their order must stay that of IssuingSite.
IssuingSite IssuingSiteOf(const SiteSettings& site) {
  return {site.organisation, site.address, site.laboratory, site.uncertainty_statement};
}

bool WriteReport(RecordsStore* store, const ResultsDocument& document, const ReportOutput& output, std::ostream& said) {
  ReportFrame frame = PrintingFrame();
  // One entry per tag, at the tag's own index; tags without a number keep a default entry.
  frame.certificates.resize(document.tags.size());
  // The certificates of calibrations the records hold get numbers.
  std::vector<CertificateRequest> requests;
  // numbered[k] is the tag index behind requests[k]. With tags 0, 1 and 2 and no record of tag 1
  // it holds 0 and 2, and the second number goes to certificates[2].
  std::vector<std::size_t> numbered;
  if (store != nullptr) {
    frame.site = IssuingSiteOf(SiteOf(*store));
    for (std::size_t i = 0; i < document.tags.size(); ++i) {
      const UploadedTag& tag = document.tags[i].tag;
      const std::optional<std::string> tested =
          tag.as_found ? TestTimeText(tag.as_found->test_date) : std::optional<std::string>();
      if (!tag.tag || !tested) continue;
      const std::optional<std::int64_t> id = store->FindCalibration(document.calibrator.serial, *tag.tag, *tested);
      if (!id) continue;
      requests.push_back({*id, *tag.tag});
      numbered.push_back(i);
    }
  }
  // Taken once, so all certificates of a report carry the same date.
  const std::string issued_at = UtcTimestampNow();
  // Set by print, so that a failure after the files were written can be told from one before.
  bool written = false;
  const auto print = [&](const std::vector<std::string>& numbers, std::vector<std::string>& contents,
                         std::string& error) {
    for (std::size_t k = 0; k < numbers.size() && k < numbered.size(); ++k) {
      CertificateFacts& facts = frame.certificates[numbered[k]];
      facts.number = numbers[k];
      facts.issued_on = issued_at.substr(0, 10);
      contents.push_back(CertificateDocument(CertificateHtml(document, numbered[k], facts, frame)));
    }
    // The whole report is rendered after the loop, when the frame holds all the numbers.
    written = WriteFiles(ReportHtml(document, frame), output, said, error);
    return written;
  };
  if (requests.empty()) {
    std::vector<std::string> contents;
    std::string error;
    if (!print({}, contents, error)) {
      std::cerr << "fci: " << error << "\n";
      return false;
    }
    return true;
  }
  std::vector<std::string> numbers;
  if (!store->IssueCertificates(requests, issued_at, print, numbers)) {
    if (written) {
      std::cerr << "fci: " << store->error()
                << "; the report was written, but its certificate numbers were not recorded: do not hand it out, "
                   "and write it again once the records can be written\n";
    } else {
      std::cerr << "fci: " << store->error() << "; no certificate number was used\n";
    }
    return false;
  }
  said << "numbered " << numbers.size() << " certificate" << (numbers.size() == 1 ? "" : "s") << " (" << numbers.front()
       << (numbers.size() > 1 ? " to " + numbers.back() : std::string()) << ") in " << store->location() << "\n";
  return true;
}

}  // namespace host
