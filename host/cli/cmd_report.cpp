// fci report RESULTS.json [--tags FILE] --html FILE [--pdf FILE]: the calibration certificate
// of every tag in a results file, as one HTML file ("-": standard output) and, through headless
// Chromium, as PDF. A results file of an incomplete upload gives a report that says so.
#include <iostream>
#include <string>

#include "host/cli/records_access.h"
#include "host/cli/report_writing.h"
#include "host/cli/commands.h"
#include "host/cli/exit_codes.h"
#include "host/report/report_pdf.h"
#include "host/results/results_reader.h"
#include "host/cli/tag_file_argument.h"
#include "host/tags/tag_file_limits.h"
#include "host/results/text_file.h"
#include "host/report/upload_table.h"
#include "host/cli/recording.h"

namespace host {
namespace {

struct ReportOptions {
  std::string results;
  std::string tags;
  std::string html;
  std::string pdf;
  bool no_records = false;
};

int Report(const ReportOptions& options) {
  std::string error;
  // Both outputs are known to be writable before anything is written.
  if (!CanWriteOutput(options.html, error) || !CanWriteOutput(options.pdf, error)) {
    std::cerr << "fci: " << error << "; no report was written\n";
    return kExitFailed;
  }
  ResultsDocument document;
  if (!ReadResultsFile(options.results, document, error)) {
    std::cerr << "fci: " << error << "\n";
    return kExitFailed;
  }
  if (!options.tags.empty()) {
    std::vector<TagDefinition> definitions;
    if (!ReadTagFileArgument(options.tags, definitions)) return kExitFailed;
    // Judged again with the file's limits, each tag under the rule it was judged by.
    const TagLimitBook book = LimitBookOf(definitions, options.tags);
    for (CheckedTag& checked : document.tags) {
      const LimitsLookup limits = book.Find(checked.tag.tag);
      // Only the verdicts change: what the upload found of the tag stays.
      CheckedTag again = CheckUploadedTag(std::move(checked.tag), limits, checked.check.rule);
      again.device = std::move(checked.device);
      again.recorded_serial = std::move(checked.recorded_serial);
      again.standards = std::move(checked.standards);
      again.method = std::move(checked.method);
      checked = std::move(again);
    }
  }
  // With the HTML on standard output, what is said for people goes to standard error.
  const bool html_out = options.html == kStandardOutput;
  std::ostream& said = html_out ? std::cerr : std::cout;
  if (!options.pdf.empty() && !FindChromium()) {
    std::cerr << "fci: no report written: Chromium is not installed (looked for FCI_CHROMIUM, and for chromium, "
                 "chromium-browser and google-chrome on PATH), so no PDF can be printed; without --pdf the HTML "
                 "report prints from any browser\n";
    return kExitFailed;
  }
  // The certificates of recorded calibrations are numbered in the records (which are not made
  // for a report: results that were never recorded have no numbers to get).
  std::unique_ptr<RecordsStore> store;
  if (!options.no_records) {
    bool missing = false;
    store = OpenRecordsToRead(missing);
    if (store == nullptr && !missing) {
      std::cerr << "fci: no report written (--no-records writes one without certificate numbers)\n";
      return kExitFailed;
    }
  }
  if (!WriteReport(store.get(), document, {options.html, options.pdf}, said)) return kExitFailed;
  if (document.upload && !document.upload->complete()) {
    std::cerr << "fci: warning: " << options.results << " holds an incomplete upload (" << document.upload->whole
              << (document.upload->listed ? " of " + std::to_string(*document.upload->listed) : std::string())
              << " results read whole); every page of the report says so\n";
  }
  said << VerdictLines(document.tags, !html_out && ColorOnStandardOutput());
  // The records note the files a calibration's certificate was written to.
  if (store != nullptr) {
    if (!html_out) RecordCertificates(document, options.html, said);
    if (!options.pdf.empty()) RecordCertificates(document, options.pdf, said);
  }
  return kExitOk;
}

}  // namespace

void AddReportCommand(CLI::App& app, int& exit_code) {
  static ReportOptions options;
  CLI::App* report = app.add_subcommand("report", "write the calibration certificates of a results file");
  report->footer(
      "Exit codes: 0 the report (and the PDF asked for) was written, whatever the verdicts; 1 it "
      "was not; 2 the command line is wrong (--pdf -, say).\nEnvironment: FCI_CHROMIUM, the Chromium to print "
      "the PDF with.");
  report->add_option("RESULTS", options.results, "results JSON of fci upload --json or fci demo")->required();
  report->add_option("--tags", options.tags,
                     "tags file whose limits give the verdicts (default: the limits recorded in RESULTS)");
  report
      ->add_option("--html", options.html,
                   "write the report as one self-contained HTML file to FILE (-: standard output)")
      ->required();
  AddPdfOption(*report, options.pdf);
  report->add_flag("--no-records", options.no_records, "do not note the certificates in the calibration records");
  report->callback([&exit_code] { exit_code = Report(options); });
}

}  // namespace host
