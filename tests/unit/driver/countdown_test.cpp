// Countdown failure injection through every interface operation: for N = 1, 2, 3 ... the
// Nth allocation, serial read, serial write or registry change fails (once only, or from N on)
// until the operation completes without reaching N. At every point the operation must end in
// a status it may give for such a failure, anything it reports as done must be whole, no
// task-allocated string may be left behind, and the same object must then do the operation
// right when nothing fails.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "com/com_object.h"
#include "driver/calibrator_driver.h"
#include "platform/failure_points.h"
#include "platform/registry.h"
#include "platform/task_memory.h"
#include "sim/engine.h"
#include "tests/support/driver_calls.h"
#include "tests/support/stress_fixture.h"

namespace {

using platform::FailureMode;
using platform::FailurePoint;
using testsupport::DriverCalls;

constexpr const char* kSettingsKey = "CLSID\\{FF5EFD4D-7B15-11D1-B326-00001CBE02AA}\\Data";

// Stops a runaway count: no operation here makes this many calls of one kind.
constexpr std::uint64_t kMaxPoints = 20000;

class Countdown : public testsupport::StressFixture {
 public:
  static TagFixture& SecondTag() {
    static TagFixture tag = [] {
      TagFixture t;
      t.tag = u"PT-202";
      t.EvenPoints(9);
      return t;
    }();
    return tag;
  }
  sim::MemoryStore& Memory() { return engine_->instrument().store(); }
  // The tag a sound upload gives, and the procedure text of SecondTag.
  const host::UploadedTag& uploaded() const { return sound_tag_; }
  const std::string& second_procedure() const { return second_procedure_; }

 protected:
  void SetUp() override {
    StressFixture::SetUp();
    Plug(files_);
    const LONG session = calls_->Open().session;
    ASSERT_NE(session, 0);
    ASSERT_EQ(calls_->DownloadTag(session, SecondTag()).status, FCI_OK);
    second_procedure_ = *Memory().Read("PT-202");
    calls_->Close(session);
  }
  void TearDown() override {
    platform::DisarmFailures();
    StressFixture::TearDown();
  }

  static sim::InstrumentConfig Config() {
    sim::InstrumentConfig config;
    config.pacing = false;
    return config;
  }
  // A fresh instrument holding `files` on COM1 and a fresh driver object.
  void Plug(const Files& files) { StressFixture::Plug(Config(), files); }

  std::string second_procedure_;
};

// What an operation's run found wrong; empty when all was right.
using Verdict = std::string;

struct Operation {
  const char* name;
  bool in_session;         // runs inside an open session (opened before the failure is armed)
  bool first_use = false;  // the hive holds no settings yet, so they are written
  // Runs the operation once. `sound` says nothing was made to fail, so the whole job must be
  // done; otherwise only what the operation reports as done must be whole.
  std::function<Verdict(Countdown& test, DriverCalls& calls, LONG session, bool sound)> run;
};

// `whole` with every string that `given` lacks taken out: a string the driver could not
// allocate is handed out as null, and the rest of the tag must still be right.
host::UploadedTag AbsentAsIn(host::UploadedTag whole, const host::UploadedTag& given) {
  auto drop = [](std::optional<std::string>& text, const std::optional<std::string>& other) {
    if (!other) text.reset();
  };
  drop(whole.location, given.location);
  drop(whole.tag, given.tag);
  drop(whole.serial, given.serial);
  drop(whole.technician, given.technician);
  if (whole.as_found && given.as_found) drop(whole.as_found->aux_serial, given.as_found->aux_serial);
  if (whole.as_left && given.as_left) drop(whole.as_left->aux_serial, given.as_left->aux_serial);
  return whole;
}

std::string Name(tagFCISTATUS status) { return "status " + std::to_string(static_cast<int>(status)); }

Verdict Expect(bool right, const std::string& what) { return right ? Verdict() : what; }

const Operation kOperations[] = {
    {"Open", false, true,
     [](Countdown&, DriverCalls& calls, LONG, bool sound) -> Verdict {
       const DriverCalls::Opened opened = calls.Open();
       Verdict verdict;
       if (sound) {
         verdict = Expect(opened.status == FCI_OK && opened.session != 0, Name(opened.status));
       } else if (opened.status != FCI_OK && opened.status != FCI_COMM_ERROR) {
         verdict = Name(opened.status);
       } else if ((opened.status == FCI_OK) != (opened.session != 0)) {
         verdict = "session id " + std::to_string(opened.session) + " with " + Name(opened.status);
       }
       if (opened.session != 0) calls.Close(opened.session);
       return verdict;
     }},
    {"GetId", true, false,
     [](Countdown&, DriverCalls& calls, LONG session, bool sound) -> Verdict {
       const DriverCalls::Identity id = calls.GetId(session);
       if (id.status != FCI_OK) return Name(id.status);
       const bool whole = id.manufacturer == "Varek" && id.model == "HVC740" && id.serial == "74012345";
       if (sound) return Expect(whole && id.result == S_OK, "identity not read whole");
       // A failed exchange reads as an instrument that did not answer; a string that could
       // not be allocated stays null and the method says so.
       if (id.result != S_OK && id.result != E_OUTOFMEMORY) return "result " + std::to_string(id.result);
       return {};
     }},
    {"GetTestResultsCount", true, false,
     [](Countdown&, DriverCalls& calls, LONG session, bool sound) -> Verdict {
       const DriverCalls::Count count = calls.GetTestResultsCount(session);
       if (count.status == FCI_OK) return Expect(count.count == 1, "count " + std::to_string(count.count));
       if (sound || count.status != FCI_FAILED) return Name(count.status);
       return Expect(count.count == 0x7FFFFFFF, "count " + std::to_string(count.count) + " on failure");
     }},
    {"ClearMemory", true, false,
     [](Countdown& t, DriverCalls& calls, LONG session, bool sound) -> Verdict {
       const tagFCISTATUS status = calls.ClearMemory(session);
       if (status == FCI_OK) return Expect(t.Memory().List().empty(), "memory not erased");
       return Expect(!sound && status == FCI_FAILED, Name(status));
     }},
    {"StartDownloading", true, false,
     [](Countdown&, DriverCalls& calls, LONG session, bool sound) -> Verdict {
       // The memory holds results, so nothing but "has data" or a failed query is right.
       const tagFCISTATUS status = calls.StartDownloading(session);
       if (status == FCI_MEM_HAS_DATA) return {};
       return Expect(!sound && status == FCI_COMM_ERROR, Name(status));
     }},
    {"DownloadTag", true, false,
     [](Countdown& t, DriverCalls& calls, LONG session, bool sound) -> Verdict {
       const DriverCalls::Downloaded downloaded = calls.DownloadTag(session, Countdown::SecondTag());
       const std::optional<std::string> stored = t.Memory().Read("PT-202");
       if (stored && *stored != t.second_procedure()) return "a different procedure was stored";
       if (downloaded.status == FCI_OK) {
         if (!stored) return "FCI_OK but nothing stored";
         // A location that could not be allocated stays absent; the procedure is stored.
         if (!sound && !downloaded.location) return {};
         return Expect(downloaded.location == "PT-202", "location " + downloaded.location.value_or("(null)"));
       }
       if (sound) return Name(downloaded.status);
       return Expect(downloaded.status == FCI_COMM_ERROR || downloaded.status == FCI_FAILED, Name(downloaded.status));
     }},
    {"AbortDownload", true, false,
     [](Countdown&, DriverCalls& calls, LONG session, bool) -> Verdict {
       const tagFCISTATUS status = calls.AbortDownload(session);
       return Expect(status == FCI_OK, Name(status));
     }},
    {"Upload", true, false,
     [](Countdown& t, DriverCalls& calls, LONG session, bool sound) -> Verdict {
       const host::UploadRun run = calls.Upload(session);
       if (sound) {
         if (!run.Succeeded() || run.tags.size() != 1) return "the sound upload did not succeed";
       } else if (run.start_status != FCI_OK && run.start_status != FCI_FAILED) {
         return "StartUploading " + Name(run.start_status);
       }
       static const std::set<tagFCISTATUS> kAllowed = {FCI_OK, FCI_FAILED, FCI_COMM_ERROR, FCI_ERR_MAXPOINTS};
       for (const host::UploadedTag& tag : run.tags) {
         if (kAllowed.count(tag.status) == 0) return "UploadNextTag " + Name(tag.status);
         // A tag handed out as done is the tag the instrument holds, value for value.
         if (tag.status == FCI_OK && testsupport::TagText(tag) != testsupport::TagText(AbsentAsIn(t.uploaded(), tag))) {
           return "FCI_OK with a tag that differs from the instrument's:\n" + testsupport::TagText(tag);
         }
       }
       return Expect(run.finish_status == FCI_OK, "FinishUploading " + Name(run.finish_status));
     }},
    {"Close", true, false,
     [](Countdown&, DriverCalls& calls, LONG session, bool) -> Verdict {
       const tagFCISTATUS status = calls.Close(session);
       return Expect(status == FCI_OK, Name(status));
     }},
};

struct Point {
  FailurePoint point;
  FailureMode mode;
};
const Point kPoints[] = {
    {FailurePoint::Allocation, FailureMode::Once},    {FailurePoint::Allocation, FailureMode::FromThenOn},
    {FailurePoint::SerialRead, FailureMode::Once},    {FailurePoint::SerialRead, FailureMode::FromThenOn},
    {FailurePoint::SerialWrite, FailureMode::Once},   {FailurePoint::SerialWrite, FailureMode::FromThenOn},
    {FailurePoint::RegistryWrite, FailureMode::Once}, {FailurePoint::RegistryWrite, FailureMode::FromThenOn},
};

const char* ModeName(FailureMode mode) { return mode == FailureMode::Once ? "once" : "from N on"; }

TEST_F(Countdown, EveryOperationSurvivesEveryFailurePoint) {
  std::ostringstream figures;
  std::uint64_t total = 0;
  for (const Operation& operation : kOperations) {
    for (const Point& p : kPoints) {
      SCOPED_TRACE(std::string(operation.name) + ", " + platform::FailurePointName(p.point) + " " + ModeName(p.mode));
      std::uint64_t n = 1;
      for (; n <= kMaxPoints; ++n) {
        SCOPED_TRACE("failing call " + std::to_string(n));
        Plug(files_);
        if (operation.first_use) {
          platform::registry::DeleteTree(platform::registry::Root::ClassesRoot, kSettingsKey);
        }
        LONG session = 0;
        if (operation.in_session) {
          session = calls_->Open().session;
          ASSERT_NE(session, 0);
        }
        platform::ArmFailure(p.point, n, p.mode);
        const Verdict verdict = operation.run(*this, *calls_, session, false);
        platform::DisarmFailures();
        const bool injected = platform::FailureInjected(p.point);
        EXPECT_EQ(verdict, "");
        EXPECT_EQ(platform::OutstandingTaskAllocations(), allocations_) << "a handed-out string was left behind";
        if (!injected) break;  // the operation completed without reaching call N
        // The same object, on the same instrument, does the job right once nothing fails (a
        // session the failure closed is opened again, as a host would).
        if (operation.in_session && calls_->GetId(session).status == FCI_WRONG_SESSION) {
          session = calls_->Open().session;
          ASSERT_NE(session, 0);
        }
        EXPECT_EQ(operation.run(*this, *calls_, session, true), "") << "after the failure";
        if (HasFailure()) return;
      }
      ASSERT_LE(n, kMaxPoints) << "the operation never completed";
      figures << "  " << operation.name << ", " << platform::FailurePointName(p.point) << " " << ModeName(p.mode)
              << ": " << n - 1 << " points\n";
      total += n - 1;
    }
  }
  std::cout << "countdown injection points survived: " << total << "\n" << figures.str();
}

// Creating a driver object when its allocations fail: the object itself, its procedure
// buffer, its translator. A missing part makes the calls that need it fail; nothing crashes.
TEST_F(Countdown, DriverObjectsWhosePartsCouldNotBeAllocated) {
  for (std::uint64_t n = 1;; ++n) {
    SCOPED_TRACE("failing allocation " + std::to_string(n));
    ASSERT_LE(n, kMaxPoints);
    Plug(files_);
    void* out = nullptr;
    platform::ArmFailure(FailurePoint::Allocation, n, FailureMode::Once);
    const HRESULT created = com::CreateComInstance<CCalibratorDriver>(nullptr, IID_IUnknown, &out);
    platform::DisarmFailures();
    if (!platform::FailureInjected(FailurePoint::Allocation)) {
      ASSERT_EQ(created, S_OK);
      static_cast<IUnknown*>(out)->Release();
      std::cout << "countdown injection points survived creating a driver object: " << n - 1 << "\n";
      break;
    }
    if (created != S_OK) {
      EXPECT_EQ(created, E_OUTOFMEMORY);
      EXPECT_EQ(out, nullptr);
      continue;
    }
    auto* object = static_cast<IUnknown*>(out);
    {
      DriverCalls calls(object);
      const DriverCalls::Opened opened = calls.Open();
      EXPECT_TRUE(opened.status == FCI_OK || opened.status == FCI_FAILED) << opened.status;
      if (opened.status == FCI_OK) {
        const DriverCalls::Downloaded downloaded = calls.DownloadTag(opened.session, SecondTag());
        EXPECT_TRUE(downloaded.status == FCI_OK || downloaded.status == FCI_FAILED) << downloaded.status;
        if (downloaded.status == FCI_OK) {
          EXPECT_EQ(Memory().Read("PT-202"), second_procedure_);
        }
      }
      calls.Close(opened.session);
    }
    object->Release();
    EXPECT_EQ(platform::OutstandingTaskAllocations(), allocations_);
  }
}

}  // namespace
