// What may change on a certificate after it was issued, and nothing else: whether it is a
// re-issue (and when), and whether it is approved (by whom, when). Each such text stands in a
// slot of the certificate's HTML, between <!--fci:NAME--> and <!--/fci:NAME-->, so that the
// content the records keep is printed again byte for byte with only the slots filled anew. No
// text of a certificate can open a slot: every text from outside is escaped, and "<" with it.
#pragma once

#include <optional>
#include <string>

namespace host {

struct Approval {
  std::string by;
  std::string at;  // when, as 2026-12-22T07:50:00Z
  std::string note;
};

struct CertificateStatus {
  std::optional<std::string> reissued_on;  // 2026-12-23; empty: the first issue
  std::string issued_on;                   // the first issue, 2026-12-22
  std::optional<Approval> approval;        // empty: not approved
};

enum class StatusSlot {
  kReissue,         // in the heading of every page: "Re-issued ..., first issued ..."
  kFooterApproval,  // in the footer of every page: who approved it and when, or NOT APPROVED
  kWatermark,       // across every page of a certificate not approved
  kApprovedBy,      // the fact "Approved by" of the certificate's first page
};

// The slot with its text for `status`.
std::string StatusSlotHtml(StatusSlot slot, const CertificateStatus& status);

// `html` with the text of every slot replaced by its text for `status`.
std::string WithStatus(const std::string& html, const CertificateStatus& status);

// `html` with every slot emptied: what stays the same however often a certificate is issued.
std::string WithoutStatus(const std::string& html);

// The longest name of whoever approves a certificate: what the certificate keeps room for.
inline constexpr std::size_t kLongestApprover = 40;

}  // namespace host
