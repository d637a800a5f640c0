// What the stress tests of the driver share: a simulated instrument on COM1 (virtual clock,
// hive of its own), a fresh driver object reached through DriverCalls, and a sound run that
// gives what every spoiled run is compared with.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "com/com_object.h"
#include "driver/calibrator_driver.h"
#include "platform/task_memory.h"
#include "sim/engine.h"
#include "tests/support/driver_calls.h"
#include "tests/support/simulated_line.h"
#include "tests/support/temp_hive.h"

namespace testsupport {

// A new driver object, with the calls of its three interfaces.
inline std::unique_ptr<DriverCalls> NewDriver() {
  void* out = nullptr;
  EXPECT_EQ(com::CreateComInstance<CCalibratorDriver>(nullptr, IID_IUnknown, &out), S_OK);
  if (out == nullptr) return nullptr;
  auto* object = static_cast<IUnknown*>(out);
  auto calls = std::make_unique<DriverCalls>(object);
  object->Release();  // the calls hold the object
  return calls;
}

class StressFixture : public TempHive, protected SimulatedLine {
 protected:
  using Files = std::vector<std::pair<std::string, std::string>>;

  void SetUp() override {
    TempHive::SetUp();
    // The instrument's memory after a sound download of one tag and the technician's field
    // run, and the tag a sound upload then gives.
    Plug({}, {});
    const LONG session = calls_->Open().session;
    ASSERT_NE(session, 0);
    TagFixture tag;
    ASSERT_EQ(calls_->DownloadTag(session, tag).status, FCI_OK);
    sim::RunField(engine_->instrument().store(), {});
    const host::UploadRun upload = calls_->Upload(session);
    ASSERT_TRUE(upload.Succeeded());
    ASSERT_EQ(upload.tags.size(), 1u);
    sound_tag_ = upload.tags[0];
    for (const sim::FileEntry& entry : engine_->instrument().store().List()) {
      files_.emplace_back(entry.name, *engine_->instrument().store().Read(entry.name));
    }
    calls_->Close(session);
    allocations_ = platform::OutstandingTaskAllocations();
  }
  void TearDown() override {
    calls_.reset();
    Unplug();
    engine_.reset();
    TempHive::TearDown();
  }

  // A fresh instrument with `config` holding `files` on COM1, and a fresh driver object.
  void Plug(sim::InstrumentConfig config, const Files& files) {
    calls_.reset();
    Unplug();
    engine_ = sim::AttachSimulator("COM1", std::move(config), files);
    calls_ = NewDriver();
    ASSERT_NE(calls_, nullptr);
  }

  std::shared_ptr<sim::Engine> engine_;
  std::unique_ptr<DriverCalls> calls_;
  Files files_;                  // the memory after the sound run
  host::UploadedTag sound_tag_;  // what the sound upload gave
  long allocations_ = 0;         // task blocks outstanding before the test's own calls
};

}  // namespace testsupport
