// The cells of the fault matrix: every interface method that talks to the instrument, run on
// one driver object, with the statuses it may give and its outcome as the table shows it
// (tests/unit/driver/fault_matrix.md). The matrix runs them in process on the virtual clock;
// a host of the Windows tests runs the same cells through the system's COM against hvcsim.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "fci/fci.h"
#include "host/results/status_names.h"
#include "tests/support/driver_calls.h"
#include "tests/support/pressure_tag.h"

namespace testsupport {

struct FaultCell {
  std::string text;                 // what the table shows
  std::set<tagFCISTATUS> statuses;  // what the method reported
};

struct FaultMethod {
  const char* name;
  std::set<tagFCISTATUS> allowed;
  // Runs the method and describes its outcome for the table; `sound` is the tag a sound
  // instrument uploads (TagText), to tell a whole tag from a damaged one.
  std::function<FaultCell(DriverCalls& calls, LONG session, const std::string& sound)> run;
};

// A status without its FCI_ prefix.
inline std::string ShortStatus(tagFCISTATUS status) {
  const std::string name = host::StatusName(status);
  return name.rfind("FCI_", 0) == 0 ? name.substr(4) : name;
}

inline FaultCell OneStatus(tagFCISTATUS status) { return {ShortStatus(status), {status}}; }

// The tag DownloadTag stores: another name than the one already in the memory.
inline TagFixture& FaultDownloadedTag() {
  static TagFixture tag = [] {
    TagFixture t;
    t.tag = u"PT-202";
    return t;
  }();
  return tag;
}

// Besides Open, which every cell makes first, in the table's order.
inline const std::vector<FaultMethod>& FaultMethods() {
  static const std::vector<FaultMethod> methods = {
      {"GetId",
       {FCI_OK, FCI_WRONG_SESSION},
       [](DriverCalls& calls, LONG session, const std::string&) {
         const DriverCalls::Identity id = calls.GetId(session);
         FaultCell cell = OneStatus(id.status);
         // Whether the instrument's identity came back, or the "Unknown" of a silent one.
         if (id.status == FCI_OK && id.model != "HVC740") cell.text += " (" + id.model.value_or("null") + ")";
         return cell;
       }},
      {"GetTestResultsCount",
       {FCI_OK, FCI_FAILED, FCI_WRONG_SESSION},
       [](DriverCalls& calls, LONG session, const std::string&) {
         const DriverCalls::Count count = calls.GetTestResultsCount(session);
         FaultCell cell = OneStatus(count.status);
         if (count.status == FCI_OK) cell.text += " " + std::to_string(count.count);
         return cell;
       }},
      {"ClearMemory",
       {FCI_OK, FCI_FAILED, FCI_WRONG_SESSION},
       [](DriverCalls& calls, LONG session, const std::string&) { return OneStatus(calls.ClearMemory(session)); }},
      {"StartDownloading",
       {FCI_OK, FCI_MEM_HAS_DATA, FCI_COMM_ERROR, FCI_WRONG_SESSION},
       [](DriverCalls& calls, LONG session, const std::string&) { return OneStatus(calls.StartDownloading(session)); }},
      {"DownloadTag",
       {FCI_OK, FCI_FAILED, FCI_COMM_ERROR, FCI_MEM_FULL, FCI_WRONG_SESSION},
       [](DriverCalls& calls, LONG session, const std::string&) {
         return OneStatus(calls.DownloadTag(session, FaultDownloadedTag()).status);
       }},
      {"AbortDownload",
       {FCI_OK, FCI_WRONG_SESSION},
       [](DriverCalls& calls, LONG session, const std::string&) { return OneStatus(calls.AbortDownload(session)); }},
      {"Upload",
       {FCI_OK, FCI_FAILED, FCI_COMM_ERROR, FCI_MEM_EMPTY, FCI_END_OF_UPLOAD, FCI_ERR_MAXPOINTS, FCI_WRONG_SESSION},
       [](DriverCalls& calls, LONG session, const std::string& sound) {
         // StartUploading, then every UploadNextTag up to the end: "OK / OK, END_OF_UPLOAD".
         const host::UploadRun run = calls.Upload(session);
         FaultCell cell{ShortStatus(run.start_status), {run.start_status}};
         std::string calls_text;
         for (const host::UploadedTag& tag : run.tags) {
           cell.statuses.insert(tag.status);
           calls_text += (calls_text.empty() ? "" : ", ") + ShortStatus(tag.status);
           // A tag handed out as done must be the instrument's, value for value.
           if (tag.status == FCI_OK && TagText(tag) != sound) calls_text += " (differs)";
         }
         if (run.reached_end) {
           cell.statuses.insert(FCI_END_OF_UPLOAD);
           calls_text += (calls_text.empty() ? "" : ", ") + std::string("END_OF_UPLOAD");
         }
         if (!calls_text.empty()) cell.text += " / " + calls_text;
         return cell;
       }},
      {"Close",
       {FCI_OK, FCI_WRONG_SESSION},
       [](DriverCalls& calls, LONG session, const std::string&) { return OneStatus(calls.Close(session)); }},
  };
  return methods;
}

}  // namespace testsupport
