// One whole download through ICalibratorDownload, shared by fci download and fci demo:
// StartDownloading, DownloadTag for each tag with a line per tag (the tag, and that it was
// stored and where, or why not), FinishDownloading, and on standard error which tags were not
// stored. Ctrl-C or SIGTERM stops it between tags.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fci/fci.h"
#include "host/instrument/instrument_client.h"
#include "host/tags/tag_file.h"

namespace host {

// Whether a tag the driver reported a failure for is in the instrument all the same (a transfer
// can fail after the procedure was stored), from the memory listed again.
enum class ListedAfterFailure { NotAsked, Listed, NotListed, Unknown };

struct DownloadedTag {
  std::string name;
  tagFCISTATUS status = FCI_FAILED;
  std::string location;  // empty when the driver gave none
  std::string reason;    // why it was not stored, naming the field the driver refused; empty when stored
  ListedAfterFailure listed = ListedAfterFailure::NotAsked;

  // Known to be in the instrument; empty when that is not known.
  std::optional<bool> Stored() const;
};

// The line of one tag, as a sentence: "PT-101: stored in the calibrator as PT-101", or
// "C: not stored: REASON (FCI_ERR_TAG)", or that it was stored all the same, or may not be.
std::string DownloadLine(const DownloadedTag& tag);

// Why the driver did not store `definition` with `status`: for FCI_ERR_TAG the field it
// refused, as fci's own checks find it; for the rest the status's sentence.
std::string WhyNotStored(const TagDefinition& definition, tagFCISTATUS status);

struct DownloadOutcome {
  tagFCISTATUS start_status = FCI_FAILED;
  tagFCISTATUS finish_status = FCI_FAILED;
  std::vector<DownloadedTag> tags;  // the tags tried, in order
  bool stopped = false;             // by Ctrl-C or SIGTERM, before every tag was tried
  bool ok = false;                  // every tag was stored and the download finished
};

// With `lines` the per-tag lines go to standard output as they come (otherwise the caller
// shows the outcome, as --json does).
DownloadOutcome RunDownload(InstrumentClient& client, ICalibratorDownload& download, LONG session,
                            std::vector<TagDefinition>& tags, bool lines = true);

// All of the download between StartDownloading and FinishDownloading; true when every tag
// was stored.
inline bool DownloadAll(InstrumentClient& client, ICalibratorDownload& download, LONG session,
                        std::vector<TagDefinition>& tags) {
  return RunDownload(client, download, session, tags).ok;
}

}  // namespace host
