/*
 * Composes the closing text of an upload from the checked tags and the flags of how it ended. The
 * verdict lines come from VerdictLines; the counts and the advice are worked out here from the
 * same tags, so the parts agree with each other.
 */
#include "host/report/upload_summary.h"

#include "host/report/upload_table.h"

namespace host {
namespace {

// Keeps the order of the tags and puts "-" for one without a name. NextSteps takes an empty result
// to mean that no tag has the verdict.
std::string Names(const std::vector<CheckedTag>& tags, Verdict verdict) {
  std::string names;
  for (const CheckedTag& tag : tags) {
    if (tag.check.verdict == verdict) names += (names.empty() ? "" : ", ") + tag.tag.tag.value_or("-");
  }
  return names;
}

std::size_t Count(const std::vector<CheckedTag>& tags, Verdict verdict) {
  std::size_t count = 0;
  for (const CheckedTag& tag : tags) count += tag.check.verdict == verdict ? 1 : 0;
  return count;
}

// The steps come in the order they should be done: get the results out whole, deal with the
// devices, then see to the calibrator's memory.
std::vector<std::string> NextSteps(const std::vector<CheckedTag>& tags, const UploadEnd& end) {
  std::vector<std::string> next;
  // A stop is tested first because it also explains missing results; the advice about the cable
  // would mislead there.
  if (end.stopped) {
    next.push_back("the upload was stopped: what was not read stays in the instrument; run the upload again");
  } else if (!end.complete) {
    next.push_back(
        "not every result was read whole: they stay in the instrument; check the cable and run the upload again");
  }
  if (!end.written) next.push_back("the files were not written: see why above, and run the upload again");
  if (const std::string failed = Names(tags, Verdict::kFail); !failed.empty()) {
    next.push_back("repair or replace the devices that failed (" + failed + "), then calibrate them again");
  }
  if (const std::string conditional = Names(tags, Verdict::kConditional); !conditional.empty()) {
    next.push_back("the devices CONDITIONAL (" + conditional +
                   ") lie within the measurement uncertainty of their limit: their conformity cannot be stated; "
                   "adjust them and calibrate them again, or decide as the site's rule says");
  }
  // One line serves all tags without a verdict. Without a tags file the missing limits are the
  // likely cause; with one, the reasons stand beside the tags.
  if (Count(tags, Verdict::kNone) > 0) {
    next.push_back(end.limits_given ? "see above why each tag without a verdict has none"
                                    : "give the tags file the procedures came from with --tags FILE for verdicts");
  }
  // Erasing is suggested only after a complete, written and unstopped upload with at least one
  // tag, since until then the calibrator may hold the only copy. After an upload that fell short,
  // nothing is said of the memory here: the steps above already ask for another run.
  if (end.cleared) {
    next.push_back("the calibrator's memory is erased: download the next procedures with 'fci download'");
  } else if (end.complete && end.written && !end.stopped && !end.clear_asked && !tags.empty()) {
    next.push_back(
        "the results are still in the calibrator: once these files are kept, erase it with 'fci clear' (or upload "
        "with --clear-after)");
  } else if (end.clear_asked && end.complete && end.written && !end.stopped) {
    next.push_back("the calibrator's memory was not erased: see why above");
  }
  return next;
}

}  // namespace

std::string UploadSummary(const std::vector<CheckedTag>& tags, const UploadEnd& end, bool color) {
  std::string text = "summary:\n" + VerdictLines(tags, color);
  const auto count = [&tags](Verdict verdict) { return std::to_string(Count(tags, verdict)); };
  // The conditional count appears only when it is above zero, while the other counts are printed
  // even at zero.
  text += std::to_string(tags.size()) + " tag" + (tags.size() == 1 ? "" : "s") + ": " + count(Verdict::kPass) +
          " passed, " + count(Verdict::kAdjusted) + " adjusted, " + count(Verdict::kFail) + " failed, " +
          (Count(tags, Verdict::kConditional) > 0 ? count(Verdict::kConditional) + " conditional, " : "") +
          count(Verdict::kNone) + " with no verdict\n";
  for (const std::string& step : NextSteps(tags, end)) text += "next: " + step + "\n";
  return text;
}

}  // namespace host
