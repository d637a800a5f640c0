// One whole download through ICalibratorDownload, shared by fci download and fci demo:
// StartDownloading, DownloadTag for each tag with a line per tag (the tag, the FCI status name
// and the location the driver gave it), FinishDownloading.
#pragma once

#include <vector>

#include "fci/fci.h"
#include "host/instrument_client.h"
#include "host/tag_file.h"

namespace host {

// All of the download between StartDownloading and FinishDownloading; true when every tag
// was stored.
bool DownloadAll(InstrumentClient& client, ICalibratorDownload& download, LONG session,
                 std::vector<TagDefinition>& tags);

}  // namespace host
