// A driver object with a session on a simulated instrument whose line records every write,
// on virtual time, with a registry hive of its own; and the calls of a download on it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "driver/calibrator_driver.h"
#include "platform/task_memory.h"
#include "tests/support/simulated_line.h"
#include "tests/support/wide_text.h"
#include "tests/support/pressure_tag.h"
#include "tests/support/recording_line.h"
#include "tests/support/driver_fixture.h"
#include "tests/support/temp_hive.h"

namespace downloadtest {

constexpr auto kUnset = static_cast<tagFCISTATUS>(-1);

using testsupport::Narrow;

class DownloadFixture : public TempHive, protected testsupport::SimulatedLine {
 protected:
  void TearDown() override {
    download_ = nullptr;
    driver_.reset();
    TheSerialPort().ClosePort();
    sim_.reset();
    TempHive::TearDown();
  }

  // The instrument on COM1 and a driver object for it; the session is not opened yet.
  void Attach(sim::InstrumentConfig config = {}) {
    sim_ = std::make_unique<SimLine>(std::move(config));
    driver_ = std::make_unique<drivertest::Driver>();
    void* out = nullptr;
    ASSERT_EQ((*driver_)->QueryInterface(IID_ICalibratorDownload, &out), S_OK);
    download_ = static_cast<ICalibratorDownload*>(out);
    download_->Release();  // the Driver holds the object
  }
  // Attach and open a session.
  void Connect(sim::InstrumentConfig config = {}) {
    Attach(std::move(config));
    const auto opened = driver_->Open();
    ASSERT_TRUE(opened.status == FCI_OK || opened.status == FCI_REVISION_ERROR) << opened.status;
    session_ = opened.session;
    sim_->line->Forget();
  }
  void Fill(std::size_t bytes) { ASSERT_TRUE(sim_->store->Write("FILLER.DAT", std::string(bytes, 'x'), {})); }

  struct Outcome {
    tagFCISTATUS status = kUnset;
    std::string location;
    bool location_given = false;
  };
  // DownloadTag with the fixture's records, the location pre-set to a sentinel so a missing
  // write shows; releases the location it receives.
  Outcome Download(TagFixture& tag, LONG session) {
    Outcome outcome;
    LPWSTR location = kSentinel;
    EXPECT_EQ(download_->DownloadTag(session, const_cast<LPWSTR>(OrNull(tag.tag)),
                                     const_cast<LPWSTR>(OrNull(tag.serial)), &tag.comm, &tag.in, &tag.out,
                                     &tag.relation, &tag.test, const_cast<LPWSTR>(OrNull(tag.setup)),
                                     const_cast<LPWSTR>(OrNull(tag.cleanup)), &location, &outcome.status),
              S_OK);
    EXPECT_NE(location, kSentinel) << "the location was not set";
    if (location != kSentinel && location != nullptr) {
      outcome.location_given = true;
      outcome.location = Narrow(location);
      CoTaskMemFree(location);
    }
    return outcome;
  }
  Outcome Download(TagFixture& tag) { return Download(tag, session_); }

  bool BufferIsClear() {
    const char* buffer = driver_->object().ProcedureBuffer();
    return std::all_of(buffer, buffer + CCalibratorDriver::kProcedureBufferSize, [](char c) { return c == 0; });
  }

  static inline char16_t sentinel_text_[] = u"sentinel";
  static inline LPWSTR const kSentinel = sentinel_text_;

  std::unique_ptr<SimLine> sim_;
  std::unique_ptr<drivertest::Driver> driver_;
  ICalibratorDownload* download_ = nullptr;
  LONG session_ = 0;
};

}  // namespace downloadtest
