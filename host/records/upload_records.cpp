/*
 * Chooses the limits for each uploaded tag and turns the checked tags into calibrations for the
 * records. ChooseLimits weighs the downloaded procedure against the tags file and returns one
 * choice per tag, in order; CheckWithChoices judges with those choices, and UploadToRecordOf
 * builds the records from both. Choices are matched to tags by index alone, so the order must stay
 * unchanged between the steps. Values the instrument did not give become empty optionals on the
 * way to the records.
 */
#include "host/records/upload_records.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "host/results/result_values.h"

namespace host {
namespace {

// NaN and infinity become empty, so that only real numbers reach the records.
std::optional<double> Finite(const std::optional<double>& value) {
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

// The instrument's mark for "no value" is tested first, as it may be an ordinary finite number
// that Finite would let through.
std::optional<double> Reading(double value) {
  if (IsNoValue(value)) return std::nullopt;
  return Finite(value);
}

// Serves for the relationship code as well as for units, with the same mark for "none".
std::optional<std::int64_t> Unit(std::int32_t code) {
  if (IsNoUnit(code)) return std::nullopt;
  return code;
}

std::string LimitsText(const CalibrationLimits& limits) {
  return "maximum error " + FormatNumber(limits.max_error) + " %, adjustment limit " +
         FormatNumber(limits.adjustment_limit) + " %, point tolerance " + FormatNumber(limits.point_tolerance) + " %";
}

// Compares exactly, without a tolerance: 0.5 and 0.5001 count as different limits and lead to a
// note.
bool SameLimits(const CalibrationLimits& a, const CalibrationLimits& b) {
  return a.max_error == b.max_error && a.adjustment_limit == b.adjustment_limit &&
         a.point_tolerance == b.point_tolerance;
}

// Joins the instrument's readings with what the check worked out from them. The test time is
// passed in rather than read from `result`, because an as-left test may have to borrow the
// as-found time.
RecordedResult ResultOf(const UploadedResult& result, const RecordCheck& check, const std::string& test_time) {
  RecordedResult recorded;
  recorded.test_time = test_time;
  recorded.ambient_temperature = Reading(result.ambient_temperature);
  recorded.ambient_units = Unit(result.ambient_units);
  recorded.input_lrv = Reading(result.input_lrv);
  recorded.input_urv = Reading(result.input_urv);
  recorded.input_units = Unit(result.input_units);
  recorded.output_lrv = Reading(result.output_lrv);
  recorded.output_urv = Reading(result.output_urv);
  recorded.output_units = Unit(result.output_units);
  recorded.relationship = Unit(result.relationship);
  recorded.aux_manufacturer = result.aux_manufacturer;
  recorded.aux_model = result.aux_model;
  recorded.aux_serial = result.aux_serial;
  recorded.worst_error = Finite(check.worst_error);
  recorded.verdict = VerdictName(check.verdict);
  recorded.verdict_reason = check.no_verdict_reason;
  for (std::size_t i = 0; i < result.points.size(); ++i) {
    // Each measured point is kept, even if the check has fewer: its expected value, error and pass
    // mark then stay empty.
    const PointCheck* point = i < check.points.size() ? &check.points[i] : nullptr;
    recorded.points.push_back({Reading(result.points[i].input), point ? Finite(point->expected) : std::nullopt,
                               Reading(result.points[i].output), point ? Finite(point->error_pct_span) : std::nullopt,
                               point ? point->within : std::nullopt});
  }
  return recorded;
}

}  // namespace

// Fixed width with leading zeros, so that texts sort in time order and the first 10 characters are
// the day. Seconds are dropped: 07:50:59 becomes 07:50.
std::optional<std::string> TestTimeText(const SYSTEMTIME& date) {
  const std::chrono::year_month_day ymd{std::chrono::year(date.wYear), std::chrono::month(date.wMonth),
                                        std::chrono::day(date.wDay)};
  // ok() knows the length of each month, so 30 February is refused, and 29 February outside leap
  // years. Year 0 is tested by itself, because the calendar type accepts it.
  if (date.wYear == 0 || !ymd.ok() || date.wHour > 23 || date.wMinute > 59) return std::nullopt;
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u", static_cast<unsigned>(date.wYear),
                static_cast<unsigned>(date.wMonth), static_cast<unsigned>(date.wDay), static_cast<unsigned>(date.wHour),
                static_cast<unsigned>(date.wMinute));
  return text;
}

// Downloaded limits come first, then the tags file's; with neither, the lookup holds the reason.
// If the download says 0.5 % maximum error and the file 1 %, the verdict uses 0.5 % and
// `tags_file_limits` keeps the file's set.
std::vector<LimitsChoice> ChooseLimits(RecordsStore* store, const std::vector<UploadedTag>& tags,
                                       const TagLimitBook& book) {
  std::vector<LimitsChoice> choices;
  for (const UploadedTag& tag : tags) {
    LimitsChoice choice;
    // Looked up for every tag, even when a download will decide: its limits are needed for the
    // comparison and its reason for the message.
    const LimitsLookup from_file = book.Find(tag.tag);
    const std::optional<std::string> test_time =
        tag.as_found ? TestTimeText(tag.as_found->test_date) : std::optional<std::string>();
    // A procedure can be found only with a store, a tag name and an as-found time; the as-left
    // time is not used for this.
    if (store != nullptr && tag.tag && test_time) {
      choice.procedure = store->ProcedureBefore(*tag.tag, *test_time);
      // A test dated before every recorded download (an instrument's clock behind this PC's, a
      // field run dated back) was run from one of them all the same: the first.
      if (!choice.procedure) choice.procedure = store->FirstProcedureAfter(*tag.tag, *test_time);
    }
    const std::optional<StoredProcedure>& procedure = choice.procedure;
    if (procedure && procedure->limits) {
      choice.lookup = {procedure->limits, ""};
      choice.source = LimitsSource::kDownload;
      // The file's limits are kept beside the downloaded ones only when they differ, so an empty
      // `tags_file_limits` here means no conflict.
      if (from_file.limits && !SameLimits(*from_file.limits, *procedure->limits)) {
        choice.tags_file_limits = from_file.limits;
        choice.notes.push_back(*tag.tag + ": the tags file's limits (" + LimitsText(*from_file.limits) +
                               ") differ from those downloaded to the field on " + procedure->downloaded_at + " (" +
                               LimitsText(*procedure->limits) +
                               "); the verdict uses the downloaded ones, and the records keep both");
      }
    } else if (from_file.limits) {
      choice.lookup = from_file;
      choice.source = LimitsSource::kTagsFile;
    } else if (procedure) {
      choice.lookup = {std::nullopt, "the procedure downloaded on " + procedure->downloaded_at +
                                         " has no limits: " + procedure->limits_reason};
    } else if (store != nullptr) {
      choice.lookup = {std::nullopt, "no download of it was recorded, and " + from_file.reason};
    } else {
      // Without a store nothing can be said about downloads, so the tags file's own reason stands
      // alone.
      choice.lookup = from_file;
    }

    // The serial number recorded for the device: that of the procedure the technician worked
    // from, else the register's.
    std::optional<std::string> recorded = procedure ? procedure->serial : std::nullopt;
    if (!recorded && store != nullptr && tag.tag) {
      if (const std::optional<DeviceRecord> device = store->FindDevice(*tag.tag)) recorded = device->serial;
    }
    // A serial number unknown on either side is no mismatch. The tag name can be dereferenced
    // below because both sources of `recorded` are asked only when there is one.
    if (recorded && !recorded->empty() && tag.serial && !tag.serial->empty() && *recorded != *tag.serial) {
      choice.recorded_serial = recorded;
      choice.notes.push_back(*tag.tag + ": the instrument recorded serial number " + *tag.serial +
                             ", the records have " + *recorded +
                             " for this device (was the right device tested?); the calibration is kept with both");
    }
    // Added for every tag, even one without a name or limits, because later steps find a tag's
    // choice by its index.
    choices.push_back(std::move(choice));
  }
  return choices;
}

// Judges with one rule for all tags and no register of standards. A tag beyond the end of
// `choices` is still checked, with the reason that no limits were looked up.
std::vector<CheckedTag> CheckWithChoices(std::vector<UploadedTag> tags, const std::vector<LimitsChoice>& choices,
                                         const DecisionRule& rule) {
  std::vector<CheckedTag> checked;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    const LimitsLookup none{std::nullopt, "no limits were looked up"};
    checked.push_back(CheckUploadedTag(std::move(tags[i]), i < choices.size() ? choices[i].lookup : none, rule));
    if (i < choices.size()) checked.back().recorded_serial = choices[i].recorded_serial;
  }
  return checked;
}

// Builds one calibration per recordable tag, in document order. It writes nothing to the records
// itself.
UploadToRecord UploadToRecordOf(const ResultsDocument& document, const UploadAccount& account,
                                const std::vector<LimitsChoice>& choices, const std::optional<std::string>& tags_file,
                                std::vector<std::string>& not_recordable) {
  UploadToRecord upload;
  upload.uploaded_at = document.uploaded_at;
  upload.calibrator = document.calibrator;
  upload.complete = account.complete();
  // Set only when the number of listed results is known, so that unknown does not become a number.
  if (account.listed) upload.results_listed = *account.listed;
  for (std::size_t i = 0; i < document.tags.size(); ++i) {
    const CheckedTag& checked = document.tags[i];
    const UploadedTag& tag = checked.tag;
    if (tag.status != FCI_OK) continue;  // not read whole: it stays in the instrument
    const std::string name = tag.tag ? "tag " + *tag.tag : "a tag without a name";
    const std::optional<std::string> found_time =
        tag.as_found ? TestTimeText(tag.as_found->test_date) : std::optional<std::string>();
    // The reasons below are tested in this same order, so a tag with several faults is reported
    // with the first: no name, then no as-found result, then no test time.
    if (!tag.tag || tag.tag->empty() || !tag.as_found || !found_time) {
      not_recordable.push_back(name + " cannot be recorded: " +
                               (!tag.tag || tag.tag->empty() ? std::string("the result names no tag")
                                : !tag.as_found              ? std::string("it holds no proportional result")
                                                             : std::string("its as-found test has no test time")));
      continue;
    }
    // The index is that of the document's tag, not of the calibrations made so far: if tag 0 is
    // skipped, tag 1 still takes choices[1].
    const LimitsChoice* choice = i < choices.size() ? &choices[i] : nullptr;
    RecordedCalibration calibration;
    calibration.tag = *tag.tag;
    calibration.serial = tag.serial;
    calibration.technician = tag.technician;
    calibration.service_note = tag.service_note;
    // Filled only when the instrument recorded another serial number than the records have, so an
    // empty value means no known mismatch.
    if (choice != nullptr) calibration.device_serial = choice->recorded_serial;
    calibration.verdict = VerdictName(checked.check.verdict);
    calibration.verdict_reason = checked.check.no_verdict_reason;
    calibration.limits = checked.check.limits;
    calibration.limits_reason = checked.check.no_limits_reason;
    if (choice != nullptr) {
      calibration.limits_source = choice->source;
      // The procedure is linked only when its limits gave the verdict; ChooseLimits sets kDownload
      // only with a procedure present, so the dereference holds. Limits from the tags file leave
      // the link empty even if a download was found.
      if (choice->source == LimitsSource::kDownload) calibration.procedure_id = choice->procedure->id;
      calibration.tags_file_limits = choice->tags_file_limits;
    }
    calibration.tags_file = tags_file;
    // `found_time` is known to be set here, since tags without it were turned away above.
    calibration.as_found = ResultOf(*tag.as_found, checked.check.as_found, *found_time);
    if (tag.as_left) {
      // An as-left test without a date of its own belongs to the same calibration all the same.
      calibration.as_left =
          ResultOf(*tag.as_left, checked.check.as_left, TestTimeText(tag.as_left->test_date).value_or(*found_time));
    }
    upload.calibrations.push_back(std::move(calibration));
  }
  return upload;
}

}  // namespace host
