// Driver objects against a simulated instrument on COM1, on virtual time, with a registry
// hive of their own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "com/com_object.h"
#include "driver/calibrator_driver.h"
#include "sim/engine.h"
#include "tests/support/simulated_line.h"
#include "tests/support/temp_hive.h"

namespace drivertest {

// One reference on a driver object, released at the end of the scope.
class Driver {
 public:
  Driver() {
    void* out = nullptr;
    EXPECT_EQ(com::CreateComInstance<CCalibratorDriver>(nullptr, IID_ICalibratorInfo, &out), S_OK);
    info_ = static_cast<ICalibratorInfo*>(out);
  }
  ~Driver() { Release(); }
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  void Release() {
    if (info_ != nullptr) info_->Release();
    info_ = nullptr;
  }
  ICalibratorInfo* operator->() const { return info_; }
  ICalibratorInfo* get() const { return info_; }
  CCalibratorDriver& object() const { return *static_cast<CCalibratorDriver*>(info_); }

  struct Opened {
    tagFCISTATUS status;
    LONG session;
    LONG capabilities;
  };
  Opened Open(std::int32_t port = 1) {
    Opened opened{static_cast<tagFCISTATUS>(-1), -1, -1};
    EXPECT_EQ(info_->Open(port, &opened.session, &opened.capabilities, &opened.status), S_OK);
    return opened;
  }
  tagFCISTATUS Close(LONG session) {
    auto status = static_cast<tagFCISTATUS>(-1);
    EXPECT_EQ(info_->Close(session, &status), S_OK);
    return status;
  }

 private:
  ICalibratorInfo* info_ = nullptr;
};

class DriverTest : public TempHive, protected testsupport::SimulatedLine {
 protected:
  void TearDown() override {
    testsupport::Unplug();
    TempHive::TearDown();
  }

  // A simulated instrument on COM1, in local mode as after power-on.
  sim::Engine& Attach(sim::InstrumentConfig config = {},
                      const std::vector<std::pair<std::string, std::string>>& files = {}) {
    engine_ = sim::AttachSimulator("COM1", std::move(config), files);
    return *engine_;
  }

  std::shared_ptr<sim::Engine> engine_;
};

}  // namespace drivertest
