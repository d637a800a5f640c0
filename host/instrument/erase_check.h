// Whether `fci upload --clear-after` may erase the instrument's memory. The erase takes every
// file at once, so it goes ahead only when nothing would be lost: the upload delivered every
// result counted, its files were written, its results were recorded, it was not stopped, and
// the memory, listed again just before the erase, holds only files the upload read whole,
// compared name by name. Any other
// file (a data file, an as-left result without its as-found, a result or procedure that came
// after the count) keeps the whole memory as it is. Every condition is a field of EraseGrounds
// and a clause of DecideErase, so that a further one joins there.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/results/uploaded_tag.h"

namespace host {

struct EraseGrounds {
  bool upload_complete = false;  // every result counted came back whole
  bool files_written = false;    // the JSON and CSV asked for were written
  bool results_recorded = true;  // in the calibration records (or recording is off)
  bool stopped = false;          // by Ctrl-C or SIGTERM
  // Every file name of the memory, listed again just before the erase; empty when the memory
  // could not be listed whole.
  std::optional<std::vector<std::string>> listed_again;
  std::vector<std::string> uploaded_whole;  // FilesUploadedWhole of the upload
};

struct EraseDecision {
  bool erase = false;
  std::string why_not;                     // for people, when nothing is erased
  std::vector<std::string> would_be_lost;  // listed files not uploaded whole, each with what it is
};

EraseDecision DecideErase(const EraseGrounds& grounds);

// The instrument files a tag read whole stands for: its procedure (read back for its ranges),
// its as-found file and, when it carried an as-left record, its as-left file.
std::vector<std::string> FilesUploadedWhole(const std::vector<UploadedTag>& tags);

}  // namespace host
