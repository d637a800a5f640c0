/*
 * Stores a list of tags in one pass over an open session: start, one transfer per tag, finish. A
 * failed start ends the pass at once, while a failed tag is only remembered and the next one is
 * tried. Each driver status goes to the client's Report, and the progress line is cleared before
 * anything is printed.
 */
#include "host/download_run.h"

#include <iostream>
#include <string>

#include "host/status_names.h"

namespace host {

bool DownloadAll(InstrumentClient& client, ICalibratorDownload& download, LONG session,
                 std::vector<TagDefinition>& tags) {
  tagFCISTATUS status = FCI_FAILED;
  download.StartDownloading(session, nullptr, &status);
  client.Report("StartDownloading", status);
  // Data already in memory is a note and not a failure, so the transfer goes on.
  if (status == FCI_MEM_HAS_DATA) {
    client.ClearProgress();
    std::cout << "note: the calibrator's memory already holds data; procedures of the same name are replaced"
              << std::endl;
  } else if (status != FCI_OK) {
    client.ClearProgress();
    std::cerr << "fci: the download could not start: " << StatusName(status) << "\n";
    return false;
  }

  bool all_ok = true;
  for (TagDefinition& tag : tags) {
    LPWSTR location = nullptr;
    // Reset for each tag, so that the FCI_OK of the tag before cannot stand in for this one.
    status = FCI_FAILED;
    download.DownloadTag(session, WideOrNull(tag.tag), WideOrNull(tag.serial), tag.Comm(), tag.Input(),
                         tag.Output(), tag.Relation(), tag.Test(), WideOrNull(tag.setup), WideOrNull(tag.cleanup),
                         &location, &status);
    client.Report("DownloadTag", status);
    // A location may come with a failed transfer too; it is the host's to free either way.
    const std::string where = location != nullptr ? TakeWideString(location) : "-";
    client.ClearProgress();
    std::cout << tag.display_name << " " << StatusName(status) << " " << where << std::endl;
    all_ok = all_ok && status == FCI_OK;
  }

  status = FCI_FAILED;
  download.FinishDownloading(session, &status);
  client.Report("FinishDownloading", status);
  // A failed finish makes the whole download false, even when each tag gave FCI_OK.
  if (status != FCI_OK) {
    client.ClearProgress();
    std::cerr << "fci: the download did not finish: " << StatusName(status) << "\n";
    return false;
  }
  return all_ok;
}

}  // namespace host
