#include "host/instrument/memory_state.h"

#include <iostream>

#include "host/instrument/status_text.h"
#include "platform/stop_signal.h"

namespace host {

std::optional<std::int32_t> CountResults(InstrumentClient& client, LONG session) {
  std::int32_t count = 0;
  tagFCISTATUS status = FCI_FAILED;
  client.info()->GetTestResultsCount(session, &count, &status);
  client.Report("GetTestResultsCount", status);
  if (status != FCI_OK) return std::nullopt;
  return count;
}

MemoryCheck CheckErasedMemory(InstrumentClient& client, LONG session) {
  MemoryCheck check;
  std::int32_t count = 0;
  tagFCISTATUS status = FCI_FAILED;
  client.info()->GetTestResultsCount(session, &count, &status);
  client.Report("GetTestResultsCount", status);
  if (status == FCI_OK) check.results = count;

  // StartDownloading asks how much of the memory is used, procedures included.
  auto* download = client.Query<ICalibratorDownload>(IID_ICalibratorDownload);
  tagFCISTATUS used = FCI_FAILED;
  if (download != nullptr) {
    download->StartDownloading(session, nullptr, &used);
    client.Report("StartDownloading", used);
    tagFCISTATUS finish = FCI_FAILED;
    download->FinishDownloading(session, &finish);
    client.Report("FinishDownloading", finish);
    download->Release();
  }
  if (check.results && *check.results > 0) {
    check.state = MemoryAfterErase::NotErased;
    check.text = "the memory was not erased: it still holds " + std::to_string(*check.results) + " result" +
                 (*check.results == 1 ? "" : "s");
  } else if (used == FCI_MEM_HAS_DATA) {
    check.state = MemoryAfterErase::NotErased;
    check.text = "the memory was not erased: it still holds data";
  } else if (check.results && used == FCI_OK) {
    check.state = MemoryAfterErase::Erased;
    check.text = "memory erased: no procedure or result is left";
  } else {
    check.state = MemoryAfterErase::Unknown;
    check.text = "it is not known whether the memory was erased: the instrument could not be asked again (" +
                 std::string(StatusSentence(status != FCI_OK ? status : used)) + ")";
  }
  return check;
}

bool EraseAndReport(InstrumentClient& client, LONG session) {
  // A person who pressed Ctrl-C before the erase began wants nothing erased.
  if (platform::StopRequested()) {
    client.ClearProgress();
    std::cerr << "fci: stopped before the erase; nothing was erased\n";
    return false;
  }
  tagFCISTATUS status = FCI_FAILED;
  client.info()->ClearMemory(session, &status);
  client.Report("ClearMemory", status);
  const MemoryCheck check = CheckErasedMemory(client, session);
  client.ClearProgress();
  if (check.state == MemoryAfterErase::Erased) {
    std::cout << check.text << "\n";
    if (status != FCI_OK) {
      std::cerr << "fci: note: the erase command reported a failure (" << StatusText(status, true)
                << "), but the memory is empty\n";
    }
    return true;
  }
  std::cerr << "fci: " << check.text << "\n";
  if (status != FCI_OK) std::cerr << "fci: the erase command said: " << StatusText(status, true) << "\n";
  return false;
}

}  // namespace host
