/*
 * Turns the outcome of a download, an upload or a written certificate into entries in the records
 * store and tells the user what happened. Downloads and uploads are gathered into one request and
 * stored with one call, so the caller gets a single yes or no. Certificates are recorded one by
 * one and their failures only warn. Good news goes to `said`, problems to standard error.
 */
#include "host/cli/recording.h"

#include <filesystem>
#include <iostream>

#include "host/cli/records_access.h"
#include "host/records/download_records.h"
#include "host/records/record_calendar.h"
#include "host/results/text_file.h"

namespace host {
namespace {

// Every count but 1 takes the "s": "0 procedures", "1 procedure", "2 procedures".
std::string Plural(std::size_t n, const std::string& noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

std::string TimeForPeople(std::string time) {
  // Index 10 follows the ten characters of YYYY-MM-DD. Text that has no 'T' there is returned
  // unchanged.
  if (time.size() > 10 && time[10] == 'T') time[10] = ' ';
  return time;
}

}  // namespace

bool RecordDownloadOutcome(RecordsStore& store, const CalibratorIdentity& instrument,
                           const std::vector<TagDefinition>& tags, const DownloadOutcome& outcome, std::ostream& said) {
  DownloadToRecord download;
  download.downloaded_at = UtcTimestampNow();
  download.downloaded_local = LocalTimestampNow();
  download.instrument = instrument;
  // The two lists are matched by position. Stopping at the shorter one leaves out definitions that
  // have no outcome.
  for (std::size_t i = 0; i < outcome.tags.size() && i < tags.size(); ++i) {
    if (outcome.tags[i].status != FCI_OK || !tags[i].tag) continue;  // refused: not in the instrument
    download.procedures.push_back(ProcedureToRecordOf(tags[i], outcome.tags[i].location));
  }
  // Nothing was stored in the instrument, so nothing is left unrecorded and this counts as
  // success.
  if (download.procedures.empty()) return true;
  if (!store.RecordDownload(download)) {
    std::cerr << "fci: the procedures stored in the instrument were not recorded: " << store.error()
              << "; an upload of their results cannot take their limits from the records\n";
    return false;
  }
  said << "recorded " << Plural(download.procedures.size(), "procedure") << " in " << store.location() << std::endl;
  return true;
}

bool RecordUploadOutcome(RecordsStore& store, const ResultsDocument& document, const UploadAccount& account,
                         const std::vector<LimitsChoice>& choices, const std::string& tags_file, std::ostream& said) {
  std::vector<std::string> not_recordable;
  const UploadToRecord upload = UploadToRecordOf(
      document, account, choices, tags_file.empty() ? std::nullopt : std::optional(tags_file), not_recordable);
  for (const std::string& problem : not_recordable) std::cerr << "fci: " << problem << "\n";
  // Still false when some tag could not be recorded, so that the caller does not take the upload
  // as fully kept.
  if (upload.calibrations.empty()) return not_recordable.empty();  // nothing read whole: nothing to record
  std::vector<CalibrationOutcome> outcomes;
  if (!store.RecordUpload(upload, outcomes)) {
    std::cerr << "fci: the results were not recorded: " << store.error() << "\n";
    return false;
  }
  std::size_t fresh = 0;
  // With five outcomes of which two were stored earlier, `fresh` ends at 3 and the summary reads
  // "recorded 3 calibrations in ...; 2 already recorded".
  for (const CalibrationOutcome& outcome : outcomes) {
    if (!outcome.already_recorded) {
      ++fresh;
      continue;
    }
    said << outcome.tag << " (tested " << TimeForPeople(outcome.test_time) << "): already recorded (uploaded "
         << outcome.recorded_at << "), not stored again" << std::endl;
  }
  said << "recorded " << Plural(fresh, "calibration") << " in " << store.location();
  if (fresh != outcomes.size()) said << "; " << outcomes.size() - fresh << " already recorded";
  said << std::endl;
  // The transaction has committed, yet a tag listed in `not_recordable` is not in the records, so
  // the answer is false all the same.
  return not_recordable.empty();
}

void RecordCertificates(const ResultsDocument& document, const std::string& file, std::ostream& said) {
  bool missing = false;
  std::unique_ptr<RecordsStore> store = OpenRecordsToRead(missing);
  if (store == nullptr) {
    // Records that do not exist hold no calibration to attach a certificate to, so that case
    // passes in silence.
    if (!missing) std::cerr << "fci: warning: the certificates were not recorded\n";
    return;
  }
  std::error_code code;
  // Stored as an absolute path so that it still leads to the file from another working directory.
  // If the path cannot be made absolute, `code` is set and the name is recorded as given.
  const std::string path = std::filesystem::absolute(file, code).lexically_normal().string();
  std::size_t recorded = 0;
  for (const CheckedTag& checked : document.tags) {
    const UploadedTag& tag = checked.tag;
    const std::optional<std::string> tested =
        tag.as_found ? TestTimeText(tag.as_found->test_date) : std::optional<std::string>();
    // The tag name and the as-found test time are part of the lookup key; without either, the
    // calibration cannot be found.
    if (!tag.tag || !tested) continue;
    const std::optional<std::int64_t> id = store->FindCalibration(document.calibrator.serial, *tag.tag, *tested);
    if (!id) continue;
    if (!store->RecordCertificate(*id, code ? file : path, UtcTimestampNow())) {
      std::cerr << "fci: warning: the certificate of " << *tag.tag << " was not recorded: " << store->error() << "\n";
      // One failure does not stop the rest; the count at the end covers only those recorded.
      continue;
    }
    ++recorded;
  }
  if (recorded > 0) said << "recorded " << Plural(recorded, "certificate") << " in " << store->location() << "\n";
}

void SayLimitsNotes(const std::vector<LimitsChoice>& choices) {
  for (const LimitsChoice& choice : choices) {
    for (const std::string& note : choice.notes) std::cerr << "fci: note: " << note << "\n";
  }
}

}  // namespace host
