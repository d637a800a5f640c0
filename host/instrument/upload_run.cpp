#include "host/instrument/upload_run.h"

#include "host/instrument/upload_call.h"
#include "platform/stop_signal.h"

namespace host {

bool UploadRun::Succeeded() const {
  if (start_status != FCI_OK && start_status != FCI_MEM_EMPTY) return false;
  if (!reached_end || finish_status != FCI_OK) return false;
  for (const UploadedTag& tag : tags) {
    if (tag.status != FCI_OK) return false;
  }
  return true;
}

UploadRun RunUpload(ICalibratorUpload& upload, LONG session, const CallReport& report) {
  UploadRun run;
  upload.StartUploading(session, &run.start_status);
  report("StartUploading", run.start_status);
  // An empty memory still ends the usual way: the first UploadNextTag says so.
  if (run.start_status == FCI_OK || run.start_status == FCI_MEM_EMPTY) {
    for (int call = 0; call < kMaxUploadCalls; ++call) {
      UploadCallOut out;
      tagFCISTATUS status = FCI_FAILED;
      upload.UploadNextTag(session, &out.location, &out.device_tag, &out.device_serial, &out.technician,
                           &out.service_note, &out.temperature_std, &out.comm_def, &out.as_found, &out.as_left,
                           &status);
      report("UploadNextTag", status);
      if (status == FCI_END_OF_UPLOAD) {
        run.reached_end = true;
        break;
      }
      // The session is gone: no later call can do better.
      if (status == FCI_WRONG_SESSION) break;
      run.tags.push_back(out.Take(status));
      // Ctrl-C or SIGTERM: the upload ends here, short of its end, and the session is closed.
      if (platform::StopRequested()) break;
    }
  }
  upload.FinishUploading(session, &run.finish_status);
  report("FinishUploading", run.finish_status);
  run.stopped = platform::StopRequested();
  return run;
}

std::string UploadStep(std::int32_t taken, std::optional<std::int32_t> listed) {
  if (listed && taken >= *listed) return "finishing the upload";
  return "uploading result " + std::to_string(taken + 1) + (listed ? " of " + std::to_string(*listed) : std::string());
}

}  // namespace host
