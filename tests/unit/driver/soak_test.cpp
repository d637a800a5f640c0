// Whole sessions one after another on the virtual clock (open, identify, download, the
// technician's field run, upload, close), each with a new driver object, against one simulated
// instrument whose line spoils a share of the exchanges at random. Every status must be one
// the method may give, whatever is reported as done must be whole, and from the first
// thousand sessions to the last the process must not grow: task-allocated strings, open
// descriptors and resident memory.
//
// FCI_SOAK_SESSIONS sets the number of sessions per fault rate (scripts/soak.sh runs many);
// the default keeps the run short enough for every build.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "platform/clock.h"
#include "platform/task_memory.h"
#include "sim/engine.h"
#include "tests/support/driver_calls.h"
#include "tests/support/random_faults.h"
#include "tests/support/simulated_line.h"
#include "tests/support/stress_fixture.h"
#include "tests/support/temp_hive.h"

namespace {

using testsupport::DriverCalls;
using testsupport::SessionOutcome;

constexpr int kDefaultSessions = 5000;
constexpr int kFirstStretch = 1000;  // sessions before the first measurement

int Sessions() {
  const char* text = std::getenv("FCI_SOAK_SESSIONS");
  const int sessions = text != nullptr ? std::atoi(text) : 0;
  return sessions > kFirstStretch ? sessions : kDefaultSessions;
}

struct Usage {
  long task_allocations = 0;
  long descriptors = 0;
  long resident_pages = 0;
};

Usage Measure() {
  Usage usage;
  usage.task_allocations = platform::OutstandingTaskAllocations();
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    ++usage.descriptors;
  }
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  statm >> size >> usage.resident_pages;
  return usage;
}

std::ostream& operator<<(std::ostream& out, const Usage& usage) {
  return out << usage.task_allocations << " task blocks, " << usage.descriptors << " descriptors, "
             << usage.resident_pages * 4 << " KiB resident";
}

// The descriptors in /proc are the program's own on POSIX; under Wine they are the runtime's,
// which come and go as it pleases, and a Windows program's handles are not among them.
#if defined(_WIN32)
constexpr bool kDescriptorsMeaningful = false;
#else
constexpr bool kDescriptorsMeaningful = true;
#endif

// Sanitizers keep freed memory in quarantine, so resident memory says nothing there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kResidentMeaningful = false;
#else
constexpr bool kResidentMeaningful = true;
#endif

TagFixture& SoakTag() {
  static TagFixture tag;
  return tag;
}

class Soak : public TempHive, protected testsupport::SimulatedLine {
 protected:
  void TearDown() override {
    testsupport::Unplug();
    TempHive::TearDown();
  }

  SessionOutcome Session(std::vector<TagFixture>& tags) {
    const std::unique_ptr<DriverCalls> calls = testsupport::NewDriver();
    return testsupport::WholeSession(*calls, engine_->instrument().store(), tags, 1);
  }

  // A session on the sound line, for what every spoiled session is compared with.
  void Reference() {
    engine_ = sim::AttachSimulator("COM1");
    std::vector<TagFixture> tags = {SoakTag()};
    const SessionOutcome sound = Session(tags);
    ASSERT_EQ(sound.open.status, FCI_OK);
    ASSERT_TRUE(sound.upload.Succeeded());
    ASSERT_EQ(sound.upload.tags.size(), 1u);
    sound_tag_ = testsupport::TagText(sound.upload.tags[0]);
    sound_procedure_ = *engine_->instrument().store().Read("PT-101");
    testsupport::Unplug();
  }

  // What in `outcome` is not right; empty when all is.
  std::string Judge(const SessionOutcome& o) {
    static const std::set<tagFCISTATUS> kOpen = {FCI_OK, FCI_COMM_ERROR, FCI_REVISION_ERROR};
    if (kOpen.count(o.open.status) == 0) return "Open " + std::to_string(o.open.status);
    if (o.close != FCI_OK) return "Close " + std::to_string(o.close);
    if (o.open.status != FCI_OK) return {};
    if (o.id.status != FCI_OK) return "GetId " + std::to_string(o.id.status);
    static const std::set<tagFCISTATUS> kStart = {FCI_OK, FCI_MEM_HAS_DATA, FCI_COMM_ERROR};
    if (kStart.count(o.start_download) == 0) return "StartDownloading " + std::to_string(o.start_download);
    static const std::set<tagFCISTATUS> kDownload = {FCI_OK, FCI_FAILED, FCI_COMM_ERROR, FCI_MEM_FULL};
    for (const DriverCalls::Downloaded& d : o.downloads) {
      if (kDownload.count(d.status) == 0) return "DownloadTag " + std::to_string(d.status);
    }
    static const std::set<tagFCISTATUS> kUploadStart = {FCI_OK, FCI_FAILED, FCI_MEM_EMPTY};
    if (kUploadStart.count(o.upload.start_status) == 0)
      return "StartUploading " + std::to_string(o.upload.start_status);
    static const std::set<tagFCISTATUS> kNext = {FCI_OK, FCI_FAILED, FCI_COMM_ERROR, FCI_ERR_MAXPOINTS};
    for (const host::UploadedTag& tag : o.upload.tags) {
      if (kNext.count(tag.status) == 0) return "UploadNextTag " + std::to_string(tag.status);
      if (tag.status == FCI_OK && testsupport::TagText(tag) != sound_tag_) {
        return "a tag handed out as uploaded differs from the instrument's:\n" + testsupport::TagText(tag);
      }
    }
    return {};
  }

  void Run(double share, std::uint64_t seed, bool paced_by_replies = false) {
    testsupport::StoreReplyDriven(paced_by_replies ? 1 : 0);
    Reference();
    engine_ = std::make_shared<sim::Engine>();
    auto line = std::make_shared<testsupport::RandomFaults>(engine_, share, seed);
    platform::AttachLoopPeer("COM1", line);

    const int sessions = Sessions();
    Usage first;
    int opened = 0;
    int uploaded = 0;
    for (int i = 1; i <= sessions; ++i) {
      std::vector<TagFixture> tags = {SoakTag()};
      const SessionOutcome outcome = Session(tags);
      const std::string verdict = Judge(outcome);
      const std::string journal = line->TakeJournal();
      ASSERT_EQ(verdict, "") << "session " << i << ":\n" << journal;
      if (!outcome.downloads.empty() && outcome.downloads[0].status == FCI_OK) {
        ASSERT_EQ(engine_->instrument().store().Read("PT-101"), sound_procedure_) << "session " << i << ":\n"
                                                                                  << journal;
      }
      opened += outcome.open.status == FCI_OK ? 1 : 0;
      uploaded += outcome.upload.Succeeded() && outcome.upload.tags.size() == 1 ? 1 : 0;
      engine_->instrument().store().EraseAll();  // each session starts on an empty memory
      if (i == kFirstStretch) first = Measure();
    }
    const Usage last = Measure();
    std::cout << "soak " << (paced_by_replies ? "paced by the replies" : "with the fixed waits") << " at "
              << share * 100 << " % of " << line->exchanges() << " exchanges spoiled (" << line->spoiled()
              << "): " << sessions << " sessions, " << opened << " opened, " << uploaded << " uploaded whole, "
              << platform::now_ms() / 1000 << " s virtual\n"
              << "  after " << kFirstStretch << ": " << first << "\n  after " << sessions << ": " << last << "\n";
    EXPECT_EQ(last.task_allocations, 0);
    if (kDescriptorsMeaningful) {
      EXPECT_EQ(last.descriptors, first.descriptors);
    }
    // A little slack for the allocator's own bookkeeping; a leak of even a few hundred bytes a
    // session shows over the sessions after the first measurement. Wine's heap and working set
    // move by more of their own, so the Windows build allows twice as much.
#if defined(_WIN32)
    constexpr long kSlackPages = 128;
#else
    constexpr long kSlackPages = 64;
#endif
    if (kResidentMeaningful) {
      EXPECT_LE(last.resident_pages - first.resident_pages, kSlackPages) << "pages";
    }
    EXPECT_GT(line->spoiled(), 0u);
  }

  std::shared_ptr<sim::Engine> engine_;
  std::string sound_tag_;
  std::string sound_procedure_;
};

TEST_F(Soak, OnePercentOfExchangesSpoiled) { Run(0.01, 17); }
TEST_F(Soak, SixPercentOfExchangesSpoiled) { Run(0.06, 23); }
// The same sessions paced by the replies, where an answer still coming would otherwise be
// taken for the next one's.
TEST_F(Soak, OnePercentOfExchangesSpoiledPacedByTheReplies) { Run(0.01, 17, true); }
TEST_F(Soak, SixPercentOfExchangesSpoiledPacedByTheReplies) { Run(0.06, 23, true); }

}  // namespace
