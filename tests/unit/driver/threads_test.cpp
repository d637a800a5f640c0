// Several threads, each with its own driver object and session on the one shared port, run
// whole jobs at once: identify, count, download a tag of their own, upload. Every answer must
// be the instrument's own (an exchange that another thread's command broke into would give
// another reply or none), every procedure transfer must reach the line as one unbroken
// sequence of its own thread, and under ThreadSanitizer nothing may race.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/stress_fixture.h"
#include "tests/support/writes_by_thread.h"

namespace {

using testsupport::DriverCalls;

constexpr int kThreads = 4;
constexpr int kRounds = 6;

using Line = testsupport::WritesByThread;

class DriverThreads : public testsupport::StressFixture {};

TEST_F(DriverThreads, SessionsOnSeveralThreadsAtOnce) {
  const std::string sound = testsupport::TagText(sound_tag_);
  sim::InstrumentConfig config;
  config.pacing = false;
  Plug(config, files_);
  auto line = std::make_shared<Line>(engine_);
  platform::AttachLoopPeer("COM1", line);

  std::vector<std::unique_ptr<DriverCalls>> drivers;
  std::vector<TagFixture> tags(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    drivers.push_back(testsupport::NewDriver());
    tags[t].tag = u"PT-T" + std::u16string(1, static_cast<char16_t>(u'1' + t));
  }
  std::atomic<int> wrong{0};
  std::vector<std::string> faults(kThreads);
  std::barrier opened(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      DriverCalls& calls = *drivers[t];
      const DriverCalls::Opened session = calls.Open();
      auto fail = [&](const std::string& what) {
        if (faults[t].empty()) faults[t] = what;
        ++wrong;
      };
      if (session.status != FCI_OK) fail("Open " + std::to_string(session.status));
      opened.arrive_and_wait();  // a Close would close the port under the others
      for (int round = 0; round < kRounds; ++round) {
        const DriverCalls::Identity id = calls.GetId(session.session);
        if (id.status != FCI_OK || id.model != "HVC740" || id.serial != "74012345") fail("GetId");
        const DriverCalls::Count count = calls.GetTestResultsCount(session.session);
        if (count.status != FCI_OK || count.count != 1) fail("count " + std::to_string(count.count));
        if (calls.DownloadTag(session.session, tags[t]).status != FCI_OK) fail("DownloadTag");
        const host::UploadRun upload = calls.Upload(session.session);
        if (!upload.Succeeded() || upload.tags.size() != 1 || testsupport::TagText(upload.tags[0]) != sound) {
          fail("Upload");
        }
      }
      opened.arrive_and_wait();
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(faults[t], "") << "thread " << t;
  EXPECT_EQ(wrong.load(), 0);
  for (int t = 0; t < kThreads; ++t) {
    const std::string name(tags[t].tag.begin(), tags[t].tag.end());
    EXPECT_TRUE(engine_->instrument().store().Read(name).has_value()) << name;
    EXPECT_EQ(drivers[t]->Close(0), FCI_WRONG_SESSION);
  }

  // A procedure transfer is the register read, the MD= command and the register read again,
  // all from one thread with no other write between them.
  const std::vector<Line::Write> writes = line->writes();
  int transfers = 0;
  for (std::size_t i = 0; i < writes.size(); ++i) {
    if (writes[i].bytes.rfind("#MD=", 0) != 0) continue;
    ++transfers;
    ASSERT_TRUE(i > 0 && i + 1 < writes.size());
    EXPECT_EQ(writes[i - 1].bytes, "#RE?\r");
    EXPECT_EQ(writes[i + 1].bytes, "#RE?\r");
    EXPECT_EQ(writes[i - 1].thread, writes[i].thread);
    EXPECT_EQ(writes[i + 1].thread, writes[i].thread);
  }
  EXPECT_EQ(transfers, kThreads * kRounds);
}

}  // namespace
