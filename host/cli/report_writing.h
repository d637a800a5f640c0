// Writing the calibration report of fci report and fci demo: the site's name and address from
// the records, and a number for the certificate of every calibration the records hold, given in
// the same transaction that keeps the certificate's content, so that a number is used only by a
// report that was written.
#pragma once

#include <CLI/CLI.hpp>

#include <ostream>
#include <string>

#include "host/records/records_store.h"
#include "host/records/site_settings.h"
#include "host/report/report_html.h"
#include "host/results/checked_tag.h"

namespace host {

struct ReportOutput {
  std::string html;  // a file, or "-" for standard output
  std::string pdf;   // empty: none
};

// Writes the report of `document`; with `store`, its certificates numbered and kept in it.
// Says on `said` what was written. False, with the reason on standard error, when a file was
// not written (then no number was used) or the numbers were not kept.
bool WriteReport(RecordsStore* store, const ResultsDocument& document, const ReportOutput& output, std::ostream& said);

// Who issues the certificates, as the site set it.
IssuingSite IssuingSiteOf(const SiteSettings& site);

// --pdf FILE of a command that prints: a PDF is not text, so it goes to a file, never to
// standard output.
void AddPdfOption(CLI::App& command, std::string& pdf);

}  // namespace host
