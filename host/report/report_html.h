// The calibration report: one self-contained HTML file (styles and plots inline, nothing
// fetched) laid out as printed A4 pages: a summary page of the upload, then one certificate
// per tag. Every page of a certificate carries its heading (the issuing laboratory, the
// certificate number, the tag, page x of y) and its footer (the programs' versions, whether it
// is approved); a table longer than a page goes on with its header again.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/report/certificate_status.h"
#include "host/results/checked_tag.h"
#include "host/results/reference_standards.h"

namespace host {

// The laboratory that issues the certificates; an empty text is one the site has not set.
struct IssuingSite {
  std::string organisation;
  std::string address;
  std::string laboratory;             // its identification (accreditation number and the like)
  std::string uncertainty_statement;  // the site's own words on the measurement uncertainty
};

// What a certificate says beyond the results of its tag.
struct CertificateFacts {
  std::string number;     // empty: no number was issued
  std::string issued_on;  // 2026-12-22; empty: the day it is printed
  std::optional<std::string> reissued_on;
  std::optional<Approval> approval;  // empty: not approved
  // Empty: no register was consulted, and the standards are named as the results give them.
  std::optional<std::vector<StandardUsed>> standards;
  std::string method;  // how the procedure came to the instrument; empty: not recorded
};

struct ReportFrame {
  IssuingSite site;
  std::string printed_by;  // "fci 1.3.12"
  std::string printed_on;  // the date of printing, the date of issue of a certificate without one
  // One per tag of the document, in its order; tags beyond them get certificates without number.
  std::vector<CertificateFacts> certificates;
  bool summary = true;  // the summary page of the upload first
};

// The whole HTML document. Every text from the instrument or a file is escaped. When the upload
// did not bring back every result whole, every page says so, with the counts.
std::string ReportHtml(const ResultsDocument& document, const ReportFrame& frame = {});

// The printed pages of the certificate of tag `index` of `document` (below its size), as they
// stand in the report: with its status (re-issue, approval) in slots (certificate_status.h).
struct CertificatePages {
  std::string html;
  std::size_t count = 0;
};
CertificatePages CertificateHtml(const ResultsDocument& document, std::size_t index, const CertificateFacts& facts,
                                 const ReportFrame& frame);

// An HTML document of one certificate alone: what the records keep of a certificate issued, and
// print again (with its status filled anew) when it is re-issued.
std::string CertificateDocument(const CertificatePages& pages);

// The status of a certificate as its facts give it.
CertificateStatus StatusOf(const CertificateFacts& facts, const std::string& printed_on);

}  // namespace host
