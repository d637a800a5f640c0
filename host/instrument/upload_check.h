// Whether an upload delivered everything the instrument listed. The driver passes over a
// result file it cannot read without a word, so the host counts the results before the upload
// and compares: only a count that matches the tags read whole makes the upload complete.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/results/checked_tag.h"
#include "host/tags/tag_file.h"
#include "host/instrument/upload_run.h"

namespace host {

// Compares the run with the count taken before it, and takes out of each tag that failed the
// readings it cannot vouch for, so that no reading the instrument did not send is shown. After a
// stop, what was not read is said to be not read because the upload was stopped.
UploadAccount AccountFor(UploadRun& run, std::optional<std::int32_t> listed);

// Names, in the account's problems, the results a memory listing showed (`listed_names`, the
// procedures with an as-found file) that no tag of the run carries: the driver passes over a
// file it cannot read, or hands it on without a name, so only the listing can say which they
// were. Nothing is added to a complete account or when the listing was not seen.
void NameUndelivered(UploadAccount& account, const std::vector<std::string>& listed_names, const UploadRun& run);

// The results JSON of an upload with, before its tags, whether it is complete: "complete",
// "results_listed", "results_whole" and "problems".
nlohmann::ordered_json UploadDocument(const ResultsDocument& document, const UploadAccount& account);

// The tags of `document` whose as-found test (same tag, same test date and time) is in `earlier`,
// the text of an upload JSON written before: the same results uploaded twice. Text that is not
// such a document gives none.
std::vector<std::string> AlreadyWritten(const std::string& earlier, const ResultsDocument& document);
// Tags whose serial number as the instrument recorded it differs from the one in the tags file
// they were downloaded from: "PT-101: the instrument recorded serial number X, the tags file
// has Y". A tag or serial missing on either side gives nothing.
std::vector<std::string> SerialMismatches(const std::vector<TagDefinition>& downloaded,
                                          const std::vector<UploadedTag>& uploaded);

std::string UploadDocumentText(const ResultsDocument& document, const UploadAccount& account);

}  // namespace host
