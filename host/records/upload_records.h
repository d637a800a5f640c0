// From an upload to the records: which limits each result is judged by, and the calibrations
// an upload records. The limits are those of the procedure downloaded for the device last
// before its test time, the limits the technician worked to in the field (for a test dated
// before every recorded download, the first download after it); a tags file named at the
// upload stands in for results with no recorded download, and where both exist and differ the
// records keep both.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fci/fci.h"
#include "host/calibration/tag_limits.h"
#include "host/records/records_store.h"
#include "host/results/checked_tag.h"

namespace host {

// The limits chosen for one uploaded tag.
struct LimitsChoice {
  LimitsLookup lookup;  // what the verdict uses, or why there is none
  LimitsSource source = LimitsSource::kNone;
  std::optional<StoredProcedure> procedure;           // the download the limits came from
  std::optional<CalibrationLimits> tags_file_limits;  // the tags file's, when they differ from those
  std::optional<std::string> recorded_serial;         // the device's, when the instrument recorded another
  std::vector<std::string> notes;                     // for the output: what differs
};

// For each tag, in order. Without a store (recording turned off) the tags file alone.
std::vector<LimitsChoice> ChooseLimits(RecordsStore* store, const std::vector<UploadedTag>& tags,
                                       const TagLimitBook& book);

// The tags checked with their chosen limits, under the site's decision rule.
std::vector<CheckedTag> CheckWithChoices(std::vector<UploadedTag> tags, const std::vector<LimitsChoice>& choices,
                                         const DecisionRule& rule = {});

// A test date of the instrument as 2026-12-22T07:50; empty for a date never read or one that
// is no date (month 13, day 0).
std::optional<std::string> TestTimeText(const SYSTEMTIME& date);

// What an upload records: every tag read whole with a name and an as-found test time. A tag
// read whole that cannot be recorded is named in `not_recordable` with the reason.
UploadToRecord UploadToRecordOf(const ResultsDocument& document, const UploadAccount& account,
                                const std::vector<LimitsChoice>& choices, const std::optional<std::string>& tags_file,
                                std::vector<std::string>& not_recordable);

}  // namespace host
