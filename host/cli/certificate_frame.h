// What a certificate says beyond the results, as fci knows it when it prints: which fci prints
// and on what day.
#pragma once

#include "host/report/report_html.h"

namespace host {

// The frame of certificates printed now by this fci.
ReportFrame PrintingFrame();

}  // namespace host
