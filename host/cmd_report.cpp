// fci report RESULTS.json [--tags FILE] --html FILE [--pdf FILE]: the calibration certificate
// of every tag in a results file, as one HTML file and, through headless Chromium, as PDF.
#include <iostream>
#include <string>

#include "host/commands.h"
#include "host/exit_codes.h"
#include "host/report_html.h"
#include "host/report_pdf.h"
#include "host/results_reader.h"
#include "host/tag_file_argument.h"
#include "host/text_file.h"
#include "host/upload_table.h"

namespace host {
namespace {

// The texts of the command line; an empty tags or pdf means that the option was not given.
struct ReportOptions {
  std::string results;
  std::string tags;
  std::string html;
  std::string pdf;
};

// Works in the order results, limits, HTML, PDF, and stops at the first step that fails. What was
// written before that step stays on disk.
int Report(const ReportOptions& options) {
  ResultsDocument document;
  std::string error;
  if (!ReadResultsFile(options.results, document, error)) {
    std::cerr << "fci: " << error << "\n";
    return kExitFailed;
  }
  // With a tags file the recorded verdicts are replaced: the plain tags are taken out of their
  // checked wrappers and checked again against the limits of that file.
  if (!options.tags.empty()) {
    std::vector<TagDefinition> definitions;
    if (!ReadTagFileArgument(options.tags, definitions)) return kExitFailed;
    std::vector<UploadedTag> tags;
    // Moving leaves the elements of document.tags hollow, so they must not be read before the next
    // statement assigns the new list.
    for (CheckedTag& checked : document.tags) tags.push_back(std::move(checked.tag));
    document.tags = CheckUploadedTags(std::move(tags), TagLimitBook(definitions, options.tags));
  }
  // The HTML must be on disk before the PDF step, because PrintToPdf is given its path and not its
  // text.
  if (!WriteTextFile(options.html, ReportHtml(document))) {
    std::cerr << "fci: cannot write " << options.html << "\n";
    return kExitFailed;
  }
  std::cout << "report written to " << options.html << "\n" << VerdictLines(document.tags, ColorOnStandardOutput());
  // Without --pdf the work ends here, and Chromium is not looked for.
  if (options.pdf.empty()) return kExitOk;

  const std::optional<std::string> chromium = FindChromium();
  if (!chromium) {
    std::cerr << "fci: no PDF written: Chromium is not installed (looked for FCI_CHROMIUM, and for chromium, "
                 "chromium-browser and google-chrome on PATH). The HTML report "
              << options.html << " prints from any browser.\n";
    // The PDF was asked for, so its absence fails the command even though the HTML report was
    // written.
    return kExitFailed;
  }
  if (!PrintToPdf(*chromium, options.html, options.pdf, error)) {
    std::cerr << "fci: no PDF written to " << options.pdf << ": " << error << "\n";
    return kExitFailed;
  }
  std::cout << "PDF written to " << options.pdf << "\n";
  return kExitOk;
}

}  // namespace

void AddReportCommand(CLI::App& app, int& exit_code) {
  // Static, so that the options outlive this function: the callback reads them once the command
  // line is parsed.
  static ReportOptions options;
  CLI::App* report = app.add_subcommand("report", "write the calibration certificates of a results file");
  report->footer(
      "Exit codes: 0 the report (and the PDF asked for) was written, whatever the verdicts; 1 it "
      "was not.\nEnvironment: FCI_CHROMIUM, the Chromium to print the PDF with.");
  report->add_option("RESULTS", options.results, "results JSON of fci upload --json or fci demo")->required();
  report->add_option("--tags", options.tags,
                     "tags file whose limits give the verdicts (default: the limits recorded in RESULTS)");
  report->add_option("--html", options.html, "write the report as one self-contained HTML file")->required();
  report->add_option("--pdf", options.pdf, "also print it to PDF through headless Chromium");
  report->callback([&exit_code] { exit_code = Report(options); });
}

}  // namespace host
