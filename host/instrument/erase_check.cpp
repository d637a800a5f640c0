/*
 * Decides whether erasing the instrument's memory would lose anything. FilesUploadedWhole turns
 * the uploaded tags into the file names they account for, and DecideErase compares a fresh listing
 * with those names once the other grounds hold. The decision starts as a refusal and turns into an
 * erase at a single place, when no listed file is left over.
 */
#include "host/instrument/erase_check.h"

#include <algorithm>

namespace host {
namespace {

bool EndsWith(const std::string& name, const std::string& end) {
  // The name must be longer than the ending, so a file called just ".1" is not taken for a result.
  return name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A listed file as a person knows it, by the driver's reading of its name.
std::string Described(const std::string& name, const std::vector<std::string>& listed) {
  if (name.find('.') == std::string::npos) return name + " (a procedure)";
  if (EndsWith(name, ".1")) return name + " (an as-found result)";
  if (EndsWith(name, ".2")) {
    // "PUMP.2" is looked up as "PUMP.1" in the same listing, to tell whether its as-found file is
    // there.
    const std::string found = name.substr(0, name.size() - 2) + ".1";
    return name + (Contains(listed, found) ? " (an as-left result)" : " (an as-left result without its as-found)");
  }
  return name + " (a file that is not a result)";
}

}  // namespace

std::vector<std::string> FilesUploadedWhole(const std::vector<UploadedTag>& tags) {
  std::vector<std::string> files;
  for (const UploadedTag& tag : tags) {
    // A tag without an as-found record contributes no names, not even its procedure, so its files
    // block the erase.
    if (tag.status != FCI_OK || !tag.location || tag.location->empty() || !tag.as_found) continue;
    files.push_back(*tag.location);
    files.push_back(*tag.location + ".1");
    if (tag.as_left) files.push_back(*tag.location + ".2");
  }
  return files;
}

EraseDecision DecideErase(const EraseGrounds& grounds) {
  EraseDecision decision;
  // The first ground that fails gives the reason, and later ones are not looked at.
  if (grounds.stopped) {
    decision.why_not = "the upload was stopped";
  } else if (!grounds.upload_complete) {
    decision.why_not = "not every result was read whole";
  } else if (!grounds.files_written) {
    decision.why_not = "the files were not written";
  } else if (!grounds.results_recorded) {
    decision.why_not = "the results were not recorded";
  } else if (!grounds.listed_again) {
    decision.why_not =
        "the memory could not be listed again just before the erase, so it is not known that every file in it was "
        "uploaded";
  } else {
    for (const std::string& name : *grounds.listed_again) {
      // The match is exact, case included.
      if (!Contains(grounds.uploaded_whole, name))
        decision.would_be_lost.push_back(Described(name, *grounds.listed_again));
    }
    if (decision.would_be_lost.empty()) {
      decision.erase = true;
      return decision;
    }
    decision.why_not = "the memory holds files that were not uploaded whole and would be lost: ";
    for (std::size_t i = 0; i < decision.would_be_lost.size(); ++i) {
      decision.why_not += (i == 0 ? "" : ", ") + decision.would_be_lost[i];
    }
  }
  return decision;
}

}  // namespace host
