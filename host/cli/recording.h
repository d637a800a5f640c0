// Recording what fci download and fci upload (and the demo) did, and keeping the files of an
// earlier upload: the steps that sit between the instrument and the records.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/instrument/download_run.h"
#include "host/records/records_store.h"
#include "host/records/upload_records.h"
#include "host/results/checked_tag.h"

namespace host {

// Records each procedure of `tags` the instrument took in `outcome`, in one transaction, and
// says so on `said`. False, with the reason on standard error, when they were not recorded.
bool RecordDownloadOutcome(RecordsStore& store, const CalibratorIdentity& instrument,
                           const std::vector<TagDefinition>& tags, const DownloadOutcome& outcome, std::ostream& said);

// Records every tag of the upload read whole, in one transaction, and says on `said` which
// calibrations are new and which were already recorded; an upload with none records nothing. False, with the reason on
// standard error, when the transaction did not commit or a tag read whole could not be recorded: then nothing may be
// erased.
bool RecordUploadOutcome(RecordsStore& store, const ResultsDocument& document, const UploadAccount& account,
                         const std::vector<LimitsChoice>& choices, const std::string& tags_file, std::ostream& said);

// Records a certificate written to `file` for each calibration of `document` the records hold
// (same calibrator, tag and test time), and says how many on `said`; records that do not
// exist yet are not made. A failure is a warning on standard error: the certificate was
// written all the same.
void RecordCertificates(const ResultsDocument& document, const std::string& file, std::ostream& said);

// What the choice of limits has to say (limits that differ, another serial number), on
// standard error.
void SayLimitsNotes(const std::vector<LimitsChoice>& choices);

}  // namespace host
