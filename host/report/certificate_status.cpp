/*
 * Writes the changeable texts of a certificate into its HTML and later swaps them without touching
 * the rest. StatusSlotHtml puts the text from SlotText between two markers when a page is first
 * built; WithStatus and WithoutStatus then pass finished HTML through Refilled once per slot kind.
 * The markers themselves are kept by each pass, so HTML emptied by WithoutStatus can be filled
 * again by WithStatus.
 */
#include "host/report/certificate_status.h"
#include "host/report/report_plot.h"

namespace host {
namespace {

// WithStatus and WithoutStatus walk this list: a slot kind missing here would keep its old text on
// a reprinted page.
constexpr StatusSlot kSlots[] = {StatusSlot::kReissue, StatusSlot::kFooterApproval, StatusSlot::kWatermark,
                                 StatusSlot::kApprovedBy};

const char* SlotName(StatusSlot slot) {
  switch (slot) {
    case StatusSlot::kReissue: return "reissue";
    case StatusSlot::kFooterApproval: return "footer-approval";
    case StatusSlot::kWatermark: return "watermark";
    case StatusSlot::kApprovedBy: return "approved-by";
  }
  return "";
}

std::string SlotText(StatusSlot slot, const CertificateStatus& status) {
  const std::optional<Approval>& approval = status.approval;
  switch (slot) {
    case StatusSlot::kReissue:
      if (!status.reissued_on) return {};
      return "<span class=\"reissued\">Re-issued " + EscapeHtml(*status.reissued_on) + "</span>, first issued " +
             (status.issued_on.empty() ? std::string("on a day not recorded") : EscapeHtml(status.issued_on));
    case StatusSlot::kFooterApproval:
      if (!approval) return "<span class=\"missing\">NOT APPROVED</span>";
      return "Approved by " + EscapeHtml(approval->by) + ", " + EscapeHtml(approval->at);
    case StatusSlot::kWatermark:
      if (approval) return {};
      return "<div class=\"watermark\" aria-hidden=\"true\">NOT APPROVED</div>";
    case StatusSlot::kApprovedBy:
      if (!approval) return "<span class=\"warning\">not approved</span>";
      return EscapeHtml(approval->by) + ", " + EscapeHtml(approval->at);
  }
  return {};
}

// Replaces the text of every slot `name` in `html` by `text`.
std::string Refilled(const std::string& html, const std::string& name, const std::string& text) {
  // Must be spelled exactly as StatusSlotHtml writes the markers, or the slots are not found and
  // the HTML comes back unchanged.
  const std::string open = "<!--fci:" + name + "-->", close = "<!--/fci:" + name + "-->";
  std::string out;
  out.reserve(html.size());
  std::size_t at = 0;
  for (;;) {
    const std::size_t begin = html.find(open, at);
    if (begin == std::string::npos) break;
    const std::size_t inside = begin + open.size();
    const std::size_t end = html.find(close, inside);
    if (end == std::string::npos) break;  // a slot never closed is left as it is
    // Copies up to and including the opening marker. The old text is skipped because `at` then
    // moves to the closing marker, which the next append copies.
    out.append(html, at, inside - at);
    out += text;
    at = end;
  }
  out.append(html, at, std::string::npos);
  return out;
}

}  // namespace

std::string StatusSlotHtml(StatusSlot slot, const CertificateStatus& status) {
  const std::string name = SlotName(slot);
  return "<!--fci:" + name + "-->" + SlotText(slot, status) + "<!--/fci:" + name + "-->";
}

std::string WithStatus(const std::string& html, const CertificateStatus& status) {
  std::string out = html;
  for (const StatusSlot slot : kSlots) out = Refilled(out, SlotName(slot), SlotText(slot, status));
  return out;
}

std::string WithoutStatus(const std::string& html) {
  std::string out = html;
  for (const StatusSlot slot : kSlots) out = Refilled(out, SlotName(slot), "");
  return out;
}

}  // namespace host
