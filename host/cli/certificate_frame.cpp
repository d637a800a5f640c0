#include "host/cli/certificate_frame.h"

namespace host {

ReportFrame PrintingFrame() {
  ReportFrame frame;
  frame.printed_by = "fci " FCI_VERSION;
  frame.printed_on = UtcTimestampNow().substr(0, 10);  // the date of 2026-12-22T07:50:00Z
  return frame;
}

}  // namespace host
