/*
 * Puts questions to the instrument over an open session and turns the answers into counts,
 * sentences and a verdict on an erase. Counting the results also makes the driver list the memory,
 * and the client's watch picks the file names off the line, so the watch is cleared before a count
 * and read after it. CheckHoldings joins that listing with a separate question about the memory in
 * use. EraseAndReport sends the erase, then has CheckErasedMemory ask again, and its result rests
 * on those answers, not on the status of the erase.
 */
#include "host/instrument/memory_state.h"

#include <algorithm>
#include <iostream>

#include "host/instrument/status_text.h"
#include "platform/stop_signal.h"

namespace host {

// The status starts as FCI_FAILED, so a call that returns without writing it gives an empty
// optional and not a count of 0.
std::optional<std::int32_t> CountResults(InstrumentClient& client, LONG session) {
  std::int32_t count = 0;
  tagFCISTATUS status = FCI_FAILED;
  client.info()->GetTestResultsCount(session, &count, &status);
  client.Report("GetTestResultsCount", status);
  if (status != FCI_OK) return std::nullopt;
  return count;
}

namespace {

// StartDownloading asks how much of the memory is used, procedures included: FCI_OK for none,
// FCI_MEM_HAS_DATA for some.
tagFCISTATUS AskMemoryUsed(InstrumentClient& client, LONG session) {
  // Without the interface the answer stays FCI_FAILED, which CheckHoldings takes as memory in use
  // and CheckErasedMemory as not known.
  auto* download = client.Query<ICalibratorDownload>(IID_ICalibratorDownload);
  tagFCISTATUS used = FCI_FAILED;
  if (download == nullptr) return used;
  download->StartDownloading(session, nullptr, &used);
  client.Report("StartDownloading", used);
  // The download was started only for its status, so it is finished at once; how that ends is
  // reported but does not change the answer.
  tagFCISTATUS finish = FCI_FAILED;
  download->FinishDownloading(session, &finish);
  client.Report("FinishDownloading", finish);
  download->Release();
  return used;
}

std::string Counted(std::size_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace

// Every file of the memory, listed again through the driver (the listing is read as it comes
// back on the line); empty when it did not come whole.
std::optional<std::vector<std::string>> ListMemoryAgain(InstrumentClient& client, LONG session) {
  client.SetStep("listing the memory again");
  client.ClearWatch();
  // The number itself is dropped: the count is made for the listing it sends over the line.
  if (!CountResults(client, session)) return std::nullopt;
  if (!client.SeesLine()) {
    // A driver that does not lend its line: its listing never reaches fci.
    client.ClearProgress();
    std::cerr << "fci: --clear-after: the driver does not show fci its line, so fci cannot "
                 "read the memory's listing to check it name by name; erase it with 'fci clear' once the files are "
                 "kept\n";
    return std::nullopt;
  }
  return client.watch().ListedFiles();
}

// Sorts by name alone: no dot is a procedure, ".1" a result, and ".2" is counted only when its
// ".1" is absent. "A", "A.1", "A.2" and "B.2" give one procedure, one result and one other file.
MemoryHoldings HoldingsOf(const std::vector<std::string>& files) {
  MemoryHoldings holdings;
  holdings.results = 0;
  holdings.procedures = 0;
  holdings.other_files = 0;
  // The length test keeps size() - 2 from wrapping on short names and leaves a bare ".1" to the
  // other files.
  const auto ends_with = [](const std::string& name, const char* end) {
    return name.size() > 2 && name.compare(name.size() - 2, 2, end) == 0;
  };
  for (const std::string& name : files) {
    if (name.find('.') == std::string::npos) {
      ++*holdings.procedures;
    } else if (ends_with(name, ".1")) {
      ++*holdings.results;
    } else if (!ends_with(name, ".2") ||
               std::find(files.begin(), files.end(), name.substr(0, name.size() - 2) + ".1") == files.end()) {
      ++*holdings.other_files;  // an as-left result belongs to its as-found one
    }
  }
  holdings.used = !files.empty();
  return holdings;
}

MemoryHoldings CheckHoldings(InstrumentClient& client, LONG session) {
  client.ClearWatch();
  MemoryHoldings holdings;
  holdings.results = CountResults(client, session);
  if (holdings.results) {
    // A whole listing replaces the driver's count with the number of ".1" names. Without one, the
    // count stays and the other two fields remain empty.
    if (const auto files = client.watch().ListedFiles()) holdings = HoldingsOf(*files);
  }
  // The percentage in use sees everything, also what no listing showed.
  holdings.used = AskMemoryUsed(client, session) != FCI_OK;
  return holdings;
}

bool IsEmpty(const MemoryHoldings& holdings) {
  // An unknown count is never empty. Without a listing, no results and no memory in use are
  // enough; other_files is read only behind procedures, because HoldingsOf sets the two together.
  return holdings.results && *holdings.results == 0 && !holdings.used &&
         (!holdings.procedures || (*holdings.procedures == 0 && *holdings.other_files == 0));
}

std::string HoldingsText(const MemoryHoldings& holdings) {
  if (!holdings.results) return "an unknown number of results (they could not be counted)";
  std::string text = Counted(static_cast<std::size_t>(*holdings.results), "result");
  if (!holdings.procedures) return text + (holdings.used ? " (what else it holds could not be listed)" : "");
  text += " and " + Counted(*holdings.procedures, "procedure");
  if (*holdings.other_files > 0) text += " (and " + Counted(*holdings.other_files, "other file") + ")";
  return text;
}

// Either answer alone can prove that data is left, but it takes both to prove the erase. A count
// of 0 with a failed second question gives Unknown; a failed count with FCI_MEM_HAS_DATA still
// gives NotErased.
MemoryCheck CheckErasedMemory(InstrumentClient& client, LONG session) {
  MemoryCheck check;
  std::int32_t count = 0;
  tagFCISTATUS status = FCI_FAILED;
  client.info()->GetTestResultsCount(session, &count, &status);
  client.Report("GetTestResultsCount", status);
  if (status == FCI_OK) check.results = count;

  const tagFCISTATUS used = AskMemoryUsed(client, session);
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
    // Names the count's failure if it had one, otherwise the status of the second question.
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
  // Asked whatever status the erase gave, since an emptied memory counts as success even after a
  // reported failure.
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
