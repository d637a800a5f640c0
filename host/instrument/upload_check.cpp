/*
 * Works out whether an upload brought over all the listed results, puts what is missing into words
 * and adds that to the results JSON. AccountFor comes first: it trims failed tags in the run
 * itself and starts the list of problems, which NameUndelivered can extend with file names before
 * UploadDocument writes it out. AlreadyWritten and SerialMismatches stand apart from the account;
 * they compare the upload with an earlier JSON text and with the definitions that were downloaded.
 */
#include "host/instrument/upload_check.h"

#include "host/results/json_output.h"
#include "host/results/results_json.h"
#include "host/results/status_names.h"
#include "host/instrument/status_text.h"
#include "host/instrument/upload_call.h"

namespace host {
namespace {

std::string Named(const UploadedTag& tag) { return tag.tag ? "tag " + *tag.tag : "a tag without a name"; }

}  // namespace

// With 5 results listed and 3 tags given, one of them failed, a run that reached its end has 2
// whole, one problem for the failed tag and one saying that 2 of the 5 were not delivered.
UploadAccount AccountFor(UploadRun& run, std::optional<std::int32_t> listed) {
  UploadAccount account;
  account.listed = listed;
  for (std::size_t i = 0; i < run.tags.size(); ++i) {
    UploadedTag& tag = run.tags[i];
    DropUnreceived(tag);
    if (tag.status == FCI_OK) {
      ++account.whole;
      continue;
    }
    // A stop ends the run after the call it came in, which then fails.
    const bool cut_by_stop = run.stopped && i + 1 == run.tags.size();
    account.problems.push_back(
        Named(tag) + " was not read whole: " +
        (cut_by_stop ? "the upload was stopped while it was being read" : std::string(StatusSentence(tag.status))) +
        " (" + StatusName(tag.status) + (tag.as_found ? "; its as-left readings are missing)" : "; no readings kept)"));
  }
  // An empty memory is no failed start. Should the count have found results all the same, the
  // comparison further down still reports them.
  if (run.start_status != FCI_OK && run.start_status != FCI_MEM_EMPTY) {
    account.problems.push_back("the upload could not start (" + std::string(StatusName(run.start_status)) + ")");
  } else if (!run.reached_end && run.stopped) {
    // The results not read are counted below, when they were counted.
    if (!listed || static_cast<std::size_t>(*listed) <= run.tags.size()) {
      // With 5 listed and 3 read, the count message below already tells of the stop. With 3 and 3,
      // or no count, only this line does.
      account.problems.push_back("the upload was stopped before the driver reached the last result");
    }
  } else if (!run.reached_end) {
    account.problems.push_back("the upload ended before the driver reached the last result");
  }
  if (!listed) {
    account.problems.push_back("the results could not be counted, so it is not known whether every one was delivered");
  } else if (static_cast<std::size_t>(*listed) > run.tags.size()) {
    // Cannot wrap, as this branch has the larger listed count. Tags that failed are in run.tags
    // too, so they are not reported a second time as missing.
    const std::size_t missing = static_cast<std::size_t>(*listed) - run.tags.size();
    account.problems.push_back(std::to_string(missing) + " of the " + std::to_string(*listed) +
                               " results in the instrument were " +
                               (run.stopped ? "not read: the upload was stopped before them (they stay in the "
                                              "instrument; upload again to read them)"
                                            : "not delivered at all (their files could not be read: check the cable "
                                              "and try again)"));
  }
  return account;
}

void NameUndelivered(UploadAccount& account, const std::vector<std::string>& listed_names, const UploadRun& run) {
  if (account.complete()) return;
  std::string names;
  for (const std::string& name : listed_names) {
    bool delivered = false;
    // Either field may carry the listed name, and an empty optional equals no name, so a tag that
    // came without both leaves its file among the undelivered.
    for (const UploadedTag& tag : run.tags) delivered = delivered || tag.location == name || tag.tag == name;
    if (!delivered) names += (names.empty() ? "" : ", ") + name;
  }
  if (names.empty()) return;
  account.problems.push_back(std::string(run.stopped
                                             ? "listed in the instrument but not read before the upload was stopped: "
                                             : "listed in the instrument but not delivered under their name: ") +
                             names + " (their results stay in the instrument)");
}

nlohmann::ordered_json UploadDocument(const ResultsDocument& document, const UploadAccount& account) {
  const nlohmann::ordered_json results = UploadJson(document);
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  // An ordered_json keeps its keys in the order they were added, so the document is copied key by
  // key to get the account in just before "tags".
  for (const auto& [key, value] : results.items()) {
    if (key == "tags") {
      out["complete"] = account.complete();
      // A count that could not be taken is written as null, to tell it from 0.
      out["results_listed"] =
          account.listed ? nlohmann::ordered_json(*account.listed) : nlohmann::ordered_json(nullptr);
      out["results_whole"] = account.whole;
      out["problems"] = account.problems;
    }
    out[key] = value;
  }
  return out;
}

std::vector<std::string> AlreadyWritten(const std::string& earlier, const ResultsDocument& document) {
  std::vector<std::string> twice;
  // With exceptions turned off, text that is not JSON gives a discarded value instead of throwing.
  const nlohmann::json before = nlohmann::json::parse(earlier, nullptr, false);
  if (before.is_discarded() || !before.is_object() || !before.contains("tags") || !before["tags"].is_array()) {
    return twice;
  }
  const nlohmann::ordered_json now = UploadJson(document);
  for (const auto& tag : now["tags"]) {
    // A tag without a name or a test date cannot be recognised again, so it is passed over.
    if (!tag["tag"].is_string() || !tag["as_found"].is_object() || tag["as_found"]["test_date"].is_null()) continue;
    for (const auto& old : before["tags"]) {
      // The earlier text may hold any JSON, and operator[] on a const object needs the key to
      // exist, so each key is checked before it is read.
      if (!old.is_object() || !old.contains("tag") || !old.contains("as_found")) continue;
      const auto& found = old["as_found"];
      if (old["tag"] == tag["tag"] && found.is_object() && found.contains("test_date") &&
          found["test_date"] == tag["as_found"]["test_date"]) {
        twice.push_back(tag["tag"].get<std::string>());
        // One match is enough: a tag found twice in the earlier text is still named once for this
        // result.
        break;
      }
    }
  }
  return twice;
}

std::vector<std::string> SerialMismatches(const std::vector<TagDefinition>& downloaded,
                                          const std::vector<UploadedTag>& uploaded) {
  std::vector<std::string> mismatches;
  for (const UploadedTag& tag : uploaded) {
    // An empty serial from the instrument counts as none recorded, not as a difference.
    if (!tag.tag || !tag.serial || tag.serial->empty()) continue;
    for (const TagDefinition& definition : downloaded) {
      if (!definition.tag || !definition.serial) continue;
      // The definitions hold wide text, so both sides are compared as UTF-8.
      if (WideToUtf8(definition.tag->c_str()) != tag.tag) continue;
      const std::optional<std::string> expected = WideToUtf8(definition.serial->c_str());
      if (expected && *expected != *tag.serial) {
        mismatches.push_back(*tag.tag + ": the instrument recorded serial number " + *tag.serial +
                             ", the tags file has " + *expected + " (was the right device tested?)");
      }
      // The first definition with this tag and a serial settles it, whether the serials agree or
      // not; later ones with the same tag are not looked at.
      break;
    }
  }
  return mismatches;
}

std::string UploadDocumentText(const ResultsDocument& document, const UploadAccount& account) {
  return JsonText(UploadDocument(document, account));
}

}  // namespace host
