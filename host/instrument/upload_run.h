// One whole upload through ICalibratorUpload: StartUploading, UploadNextTag until the driver
// says FCI_END_OF_UPLOAD, FinishUploading. Every string the driver hands out is released
// before the next call.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fci/fci.h"
#include "host/results/uploaded_tag.h"

namespace host {

struct UploadRun {
  tagFCISTATUS start_status = FCI_FAILED;
  tagFCISTATUS finish_status = FCI_FAILED;
  bool reached_end = false;       // the last UploadNextTag said FCI_END_OF_UPLOAD
  bool stopped = false;           // Ctrl-C or SIGTERM came during the run, which ended there
  std::vector<UploadedTag> tags;  // every call that did not end the upload, in order

  // The job succeeded: the upload ran to its end and every tag came back whole.
  bool Succeeded() const;
};

// Called with the name of each interface call and its status (for --verbose).
using CallReport = std::function<void(const char* call, tagFCISTATUS status)>;

// A driver gives at most one tag per result file; this many calls without an end mean it
// never ends.
inline constexpr int kMaxUploadCalls = 10000;

UploadRun RunUpload(ICalibratorUpload& upload, LONG session, const CallReport& report);

// The progress step once `taken` results have come back, of `listed` when the count is known:
// the next one to come, or, past the count, what is still being done.
std::string UploadStep(std::int32_t taken, std::optional<std::int32_t> listed);

}  // namespace host
