// An upload's tags judged as fci records them: each by the limits chosen for it, with the
// reference standards it was measured with as the register of reference standards had them on
// its test date (their expanded uncertainty, where the register states one in % of span, is
// the decision rule's), the device as its procedure or tags file describes it, and the method:
// the procedure as downloaded, from the records.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/records/records_store.h"
#include "host/records/upload_records.h"
#include "host/tags/tag_file.h"

namespace host {

// The standards of one uploaded tag: the calibrator (by the serial number of its identity) and
// each pressure module its records name, each looked up in the register on the tag's test date,
// with what is wrong (past due on the test date, not in the register, calibrated only after
// it). Empty, with the reason in the store's error(), when the register cannot be read.
std::optional<std::vector<StandardUsed>> StandardsOfTag(RecordsStore& store, const CalibratorIdentity& calibrator,
                                                        const UploadedTag& tag);

// What an upload is judged with beyond the limits.
struct Judgement {
  RecordsStore* store = nullptr;                            // null: no register consulted
  const std::vector<TagDefinition>* definitions = nullptr;  // the tags file's, when one was named
  std::string tags_file;
  // The rule the site chose, with the site's uncertainty for tags whose standards the register
  // gives none for.
  DecisionRule rule;
};

// The tags checked with their chosen limits under `judgement`'s rule and standards. Every
// warning of a standard goes into `warnings` too, naming the tag, for standard error.
std::vector<CheckedTag> JudgeUploadedTags(std::vector<UploadedTag> tags, const std::vector<LimitsChoice>& choices,
                                          const CalibratorIdentity& calibrator, const Judgement& judgement,
                                          std::vector<std::string>& warnings);

}  // namespace host
