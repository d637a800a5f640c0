// Printing the HTML report to PDF through headless Chromium, when it is installed.
#pragma once

#include <optional>
#include <string>

namespace host {

// The Chromium to use: FCI_CHROMIUM when set, else chromium, chromium-browser or
// google-chrome on PATH; empty when there is none.
std::optional<std::string> FindChromium();

// Prints `html_path` to `pdf_path` with `chromium`: A4 pages as the report's print styles lay
// them out, without the browser's header and footer. False with `error` saying what happened
// (Chromium's last messages included) when no PDF was made; an earlier file at `pdf_path` is
// then left as it was.
bool PrintToPdf(const std::string& chromium, const std::string& html_path, const std::string& pdf_path,
                std::string& error);

}  // namespace host
