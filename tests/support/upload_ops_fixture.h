// A driver object with an open session on a simulated instrument whose memory holds
// procedures and result files, on virtual time; its ICalibratorUpload, and the
// out-parameters of one UploadNextTag call.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/task_memory.h"
#include "tests/support/driver_fixture.h"
#include "tests/support/upload_fixture.h"

namespace uploadopstest {

using uploadtest::Narrow;
using uploadtest::ProcedureText;
using uploadtest::ResultText;

using Files = std::vector<std::pair<std::string, std::string>>;

// Procedure `tag` with its as-found file and, if given, its as-left file.
inline void AddTest(Files& files, const std::string& tag, ResultText as_found, const ResultText* as_left = nullptr,
                    bool with_procedure = true) {
  if (with_procedure) files.emplace_back(tag, ProcedureText(tag));
  as_found.file_name = tag + ".1";
  files.emplace_back(tag + ".1", as_found.Text());
  if (as_left != nullptr) {
    ResultText left = *as_left;
    left.file_name = tag + ".2";
    files.emplace_back(tag + ".2", left.Text());
  }
}

// An address no driver hands out: shows which out-parameters a call left alone.
inline WCHAR kUntouchedText[] = u"untouched";
inline LPWSTR const kUntouched = kUntouchedText;

// The out-parameters of one UploadNextTag call, filled as a careless host might leave them.
struct CallOut {
  CallOut() {
    std::memset(&as_found, 0x5A, sizeof as_found);
    std::memset(&as_left, 0x5A, sizeof as_left);
    std::memset(&comm_def, 0, sizeof comm_def);
    comm_def.CommType = FCI_COMMTYPE_HART;
  }
  CallOut(const CallOut&) = delete;
  CallOut& operator=(const CallOut&) = delete;
  // Releases what the driver handed out, as the host does.
  ~CallOut() {
    for (LPWSTR text : {location, device_tag, device_serial, technician, service_note}) {
      if (text != kUntouched) CoTaskMemFree(text);
    }
    for (tagFCIRESULT* record : {&as_found, &as_left}) {
      if (record->ResultType == FCI_TYPE_PROPORTIONAL) CoTaskMemFree(record->Results.szwAuxEquipSerialNum);
    }
  }

  LPWSTR location = kUntouched;
  LPWSTR device_tag = kUntouched;
  LPWSTR device_serial = kUntouched;
  LPWSTR technician = kUntouched;
  LPWSTR service_note = kUntouched;
  std::int32_t temperature_std = -7;
  tagFCICOMMDEF comm_def;
  tagFCIRESULT as_found;
  tagFCIRESULT as_left;
};

class UploadOpsTest : public drivertest::DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    allocations_ = platform::OutstandingTaskAllocations();
  }
  void TearDown() override {
    if (upload_ != nullptr) upload_->Release();
    upload_ = nullptr;
    driver_.reset();
    DriverTest::TearDown();
    EXPECT_EQ(platform::OutstandingTaskAllocations(), allocations_) << "a task-allocated string was left behind";
  }

  // An instrument holding `files`, and a driver object with a session open on it.
  void OpenWith(const Files& files) {
    Attach({}, files);
    driver_ = std::make_unique<drivertest::Driver>();
    const drivertest::Driver::Opened opened = driver_->Open();
    ASSERT_EQ(opened.status, FCI_OK);
    session_ = opened.session;
    void* out = nullptr;
    ASSERT_EQ(driver_->get()->QueryInterface(IID_ICalibratorUpload, &out), S_OK);
    upload_ = static_cast<ICalibratorUpload*>(out);
  }

  tagFCISTATUS Start(LONG session) {
    auto status = static_cast<tagFCISTATUS>(-1);
    EXPECT_EQ(upload_->StartUploading(session, &status), S_OK);
    return status;
  }
  tagFCISTATUS Next(CallOut& out, LONG session) {
    auto status = static_cast<tagFCISTATUS>(-1);
    EXPECT_EQ(upload_->UploadNextTag(session, &out.location, &out.device_tag, &out.device_serial, &out.technician,
                                     &out.service_note, &out.temperature_std, &out.comm_def, &out.as_found,
                                     &out.as_left, &status),
              S_OK);
    return status;
  }
  tagFCISTATUS Next(CallOut& out) { return Next(out, session_); }
  // The device tag of the next call, or the status when there was none.
  std::string NextTag() {
    CallOut out;
    const tagFCISTATUS status = Next(out);
    return status == FCI_OK ? Narrow(out.device_tag) : std::string("status ") + std::to_string(status);
  }

  std::unique_ptr<drivertest::Driver> driver_;
  ICalibratorUpload* upload_ = nullptr;
  LONG session_ = 0;
  long allocations_ = 0;
};

}  // namespace uploadopstest
