// Printing the HTML report to PDF through headless Chromium, when it is installed.
#pragma once

#include <optional>
#include <string>

namespace host {

// The Chromium to use: FCI_CHROMIUM when set, else chromium, chromium-browser or
// google-chrome on PATH; empty when there is none.
std::optional<std::string> FindChromium();

// Prints the HTML document `html` to `pdf_path` with `chromium` (from a copy in a scratch folder
// beside the PDF, removed afterwards, so the HTML may have gone to standard output): A4 pages
// as the report's print styles lay them out, without the browser's header and footer. False
// with `error` saying what happened (Chromium's last messages included) when no PDF was made;
// an earlier file at `pdf_path` is then left as it was.
bool PrintToPdf(const std::string& chromium, const std::string& html, const std::string& pdf_path, std::string& error);

}  // namespace host
