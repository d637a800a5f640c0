/*
 * Runs a download and keeps what happened to each tag, so that callers can print it or work on the
 * outcome. RunDownload starts the transfer, then sends tags one by one; for a failed one it works
 * out a reason and may have the memory listed again to see whether the procedure arrived all the
 * same. DownloadLine and Stored read that record. Once the start has succeeded, FinishDownloading
 * is called whether tags failed or a stop was asked for.
 */
#include "host/instrument/download_run.h"

#include <iostream>
#include <string>

#include "host/results/status_names.h"
#include "host/instrument/status_text.h"
#include "host/tags/tag_checks.h"
#include "platform/stop_signal.h"

namespace host {
namespace {

// The transfer can fail after the instrument stored the procedure (a reply lost on the way
// back, an error register that does not clear): the memory is listed again, and a procedure
// that is there all the same is said to be there.
ListedAfterFailure ListAgain(InstrumentClient& client, LONG session, tagFCISTATUS status, const std::string& name) {
  // Only these three statuses leave open whether the procedure arrived, so only they are worth
  // another listing.
  if (status != FCI_COMM_ERROR && status != FCI_ERR_DOWNLOAD && status != FCI_FAILED) {
    return ListedAfterFailure::NotAsked;  // refused before anything was sent
  }
  // Must come before the listing, so that the check for the name rests on this listing and not on
  // what was seen during the transfer.
  client.ClearWatch();
  std::int32_t count = 0;
  tagFCISTATUS listed = FCI_FAILED;
  client.SetStep("listing the memory again");
  client.info()->GetTestResultsCount(session, &count, &listed);  // lists the memory directory
  client.Report("GetTestResultsCount", listed);
  // The name is looked for before the status is judged: a listing that broke off after showing the
  // name still proves it is there. When the name is missing, only a complete listing (FCI_OK)
  // proves its absence.
  if (client.watch().Listed(name)) return ListedAfterFailure::Listed;
  return listed == FCI_OK ? ListedAfterFailure::NotListed : ListedAfterFailure::Unknown;
}

}  // namespace

// FCI_ERR_TAG does not say which field was refused, so fci's own checks are asked. When they find
// nothing, the status's general sentence is used, as for the other statuses.
std::string WhyNotStored(const TagDefinition& definition, tagFCISTATUS status) {
  if (status == FCI_ERR_TAG) {
    const std::string field = WhyTheTextsAreRefused(definition);
    if (!field.empty()) return field;
  }
  return StatusSentence(status);
}

// NotAsked with a failed status gives false, because such a tag was refused before anything was
// sent.
std::optional<bool> DownloadedTag::Stored() const {
  if (status == FCI_OK || listed == ListedAfterFailure::Listed) return true;
  if (listed == ListedAfterFailure::Unknown) return std::nullopt;
  return false;
}

std::string DownloadLine(const DownloadedTag& tag) {
  // Without a location from the driver, the tag's own name stands in for it.
  const std::string where = tag.location.empty() ? tag.name : tag.location;
  if (tag.status == FCI_OK) return tag.name + ": stored in the calibrator as " + where;
  const std::string why = tag.reason + " (" + StatusName(tag.status) + ")";
  switch (tag.listed) {
    case ListedAfterFailure::Listed:
      return tag.name + ": stored in the calibrator as " + where +
             " all the same (the instrument lists it), though the driver reported a failure: " + why;
    case ListedAfterFailure::Unknown:
      return tag.name + ": perhaps not stored: " + why + "; the memory could not be listed again to see";
    case ListedAfterFailure::NotAsked:
    case ListedAfterFailure::NotListed: break;
  }
  return tag.name + ": not stored: " + why;
}

// Appends one record per tag tried, so after a stop outcome.tags is shorter than tags. The early
// returns leave ok false.
DownloadOutcome RunDownload(InstrumentClient& client, ICalibratorDownload& download, LONG session,
                            std::vector<TagDefinition>& tags, bool lines) {
  DownloadOutcome outcome;
  client.SetStep("asking how full the memory is");
  download.StartDownloading(session, nullptr, &outcome.start_status);
  client.Report("StartDownloading", outcome.start_status);
  // The note goes to standard error when lines is false, which keeps standard output free for the
  // caller's own output.
  if (outcome.start_status == FCI_MEM_HAS_DATA) {
    client.ClearProgress();
    (lines ? std::cout : std::cerr)
        << "note: the calibrator's memory already holds data; procedures of the same name are replaced" << std::endl;
  } else if (outcome.start_status != FCI_OK) {
    client.Fail("the download could not start", outcome.start_status);
    return outcome;
  }

  bool all_ok = true;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    // Asked only between tags, so a transfer under way is completed and recorded first.
    if (platform::StopRequested()) {
      outcome.stopped = true;
      break;
    }
    TagDefinition& tag = tags[i];
    client.SetStep("storing tag " + std::to_string(i + 1) + " of " + std::to_string(tags.size()) + " (" +
                   tag.display_name + ")");
    LPWSTR location = nullptr;
    tagFCISTATUS status = FCI_FAILED;
    download.DownloadTag(session, WideOrNull(tag.tag), WideOrNull(tag.serial), tag.Comm(), tag.Input(), tag.Output(),
                         tag.Relation(), tag.Test(), WideOrNull(tag.setup), WideOrNull(tag.cleanup), &location,
                         &status);
    client.Report("DownloadTag", status);
    // A location may come with a failed transfer too; it is the host's to free either way.
    const std::string where = location != nullptr ? TakeWideString(location) : "";
    DownloadedTag downloaded{tag.display_name, status, where, "", ListedAfterFailure::NotAsked};
    if (status != FCI_OK) {
      downloaded.reason = WhyNotStored(tag, status);
      // The memory is searched for the location the driver gave, since the instrument may hold the
      // procedure under that name; the display name serves when there is none.
      downloaded.listed = ListAgain(client, session, status, where.empty() ? tag.display_name : where);
    }
    outcome.tags.push_back(downloaded);
    client.ClearProgress();
    const std::string line = DownloadLine(downloaded);
    if (lines) {
      std::cout << line << std::endl;
    } else if (status != FCI_OK) {
      std::cerr << "fci: " << line << "\n";
    }
    // Goes by the driver's status alone: a tag that failed but was found in the memory again still
    // makes ok false, and is counted in the summary below.
    all_ok = all_ok && status == FCI_OK;
  }
  std::string failed;
  std::size_t failed_count = 0;
  for (const DownloadedTag& tag : outcome.tags) {
    if (tag.status == FCI_OK) continue;
    failed += (failed.empty() ? "" : ", ") + tag.name;
    ++failed_count;
  }
  // For example, three tags of which only C failed give "1 of 3 tags (C)".
  if (failed_count > 0) {
    client.ClearProgress();
    std::cerr << "fci: the driver reported a failure for " << failed_count << " of " << tags.size() << " tag"
              << (tags.size() == 1 ? "" : "s") << " (" << failed << ")" << (lines ? "; each is said above" : "")
              << "\n";
  }

  // Reached after a stop as well, so that a download that was started is also finished.
  client.SetStep("finishing the download");
  download.FinishDownloading(session, &outcome.finish_status);
  client.Report("FinishDownloading", outcome.finish_status);
  // Returns before ok is set, so a failed finish fails the download even when each tag was stored.
  if (outcome.finish_status != FCI_OK) {
    client.Fail("the download did not finish", outcome.finish_status);
    return outcome;
  }
  if (outcome.stopped) {
    client.ClearProgress();
    std::cerr << "fci: stopped after " << outcome.tags.size() << " of " << tags.size() << " tags\n";
  }
  outcome.ok = all_ok && !outcome.stopped;
  return outcome;
}

}  // namespace host
