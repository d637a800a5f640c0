// Reply-driven pacing against the fixed waits: the same job against the same instrument, with
// each of the simulator's faults, gives the same statuses and data in both modes; the new mode
// is quicker only where replies come, and costs the same where they do not.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "settings/driver_settings.h"
#include "sim/field_run.h"
#include "tests/support/pressure_tag.h"
#include "tests/support/wide_text.h"
#include "tests/support/driver_calls.h"
#include "tests/support/driver_fixture.h"
#include "tests/support/simulated_line.h"
#include "tests/support/stress_fixture.h"
#include "tests/support/upload_ops_fixture.h"

namespace {

using testsupport::Narrow;

using testsupport::StoreReplyDriven;

template <typename Interface>
Interface* Query(drivertest::Driver& driver, REFIID iid) {
  void* out = nullptr;
  EXPECT_EQ(driver->QueryInterface(iid, &out), S_OK);
  driver->Release();  // the Driver keeps its own reference
  return static_cast<Interface*>(out);
}

// What an earlier host left being answered when the session opens: the commands it wrote,
// `before_ms` before the driver's first, and the files in the memory then.
struct EarlierHost {
  std::string written;
  std::uint32_t before_ms = 0;
  std::vector<std::pair<std::string, std::string>> files;
};

class PacingTest : public drivertest::DriverTest {
 protected:
  struct Run {
    std::string transcript;  // every call's status and what it handed out
    std::uint64_t elapsed_ms = 0;
  };

  // The whole job on a fresh instrument with `faults`: Open, GetId, StartDownloading,
  // DownloadTag, the technician's field run, StartUploading, UploadNextTag to the end, the
  // results count, Close.
  Run Job(const std::vector<std::string>& faults, bool reply_driven, const EarlierHost& earlier = {}) {
    platform::registry::ResetHive();
    StoreReplyDriven(reply_driven ? 1 : 0);
    sim::InstrumentConfig config;
    for (const std::string& fault : faults) {
      std::string error;
      EXPECT_TRUE(config.faults.Add(fault, error)) << error;
    }
    sim::Engine& engine = Attach(config, earlier.files);
    if (!earlier.written.empty()) {
      engine.Receive(reinterpret_cast<const std::uint8_t*>(earlier.written.data()), earlier.written.size());
      platform::sleep_ms(earlier.before_ms);
    }
    std::ostringstream out;
    const std::uint64_t start = platform::now_ms();
    {
      drivertest::Driver driver;
      auto* download = Query<ICalibratorDownload>(driver, IID_ICalibratorDownload);
      auto* upload = Query<ICalibratorUpload>(driver, IID_ICalibratorUpload);
      const drivertest::Driver::Opened opened = driver.Open();
      out << "Open " << opened.status << "\n";
      const LONG session = opened.session;

      tagFCISTATUS status = static_cast<tagFCISTATUS>(-1);
      LPWSTR manufacturer = nullptr, model = nullptr, serial = nullptr;
      driver->GetId(session, &manufacturer, &model, &serial, &status);
      out << "GetId " << status << " " << (model != nullptr ? Narrow(model) : "-") << " "
          << (serial != nullptr ? Narrow(serial) : "-") << "\n";
      for (LPWSTR text : {manufacturer, model, serial}) CoTaskMemFree(text);

      download->StartDownloading(session, nullptr, &status);
      out << "StartDownloading " << status << "\n";
      TagFixture tag;
      LPWSTR location = nullptr;
      download->DownloadTag(session, tag.tag.data(), tag.serial.data(), &tag.comm, &tag.in, &tag.out, &tag.relation,
                            &tag.test, tag.setup.data(), nullptr, &location, &status);
      out << "DownloadTag " << status << "\n";
      CoTaskMemFree(location);

      sim::FieldRunOptions run;
      sim::RunField(engine.instrument().store(), run);

      upload->StartUploading(session, &status);
      out << "StartUploading " << status << "\n";
      for (int i = 0; i < 4; ++i) {
        uploadopstest::CallOut tag_out;
        upload->UploadNextTag(session, &tag_out.location, &tag_out.device_tag, &tag_out.device_serial,
                              &tag_out.technician, &tag_out.service_note, &tag_out.temperature_std, &tag_out.comm_def,
                              &tag_out.as_found, &tag_out.as_left, &status);
        out << "UploadNextTag " << status;
        if (status == FCI_OK) {
          out << " " << Narrow(tag_out.device_tag) << " " << tag_out.as_found.Results.nNumberOfTestPoints << " "
              << tag_out.as_found.Results.adOutput[1] << " " << tag_out.as_left.Results.nNumberOfTestPoints;
        }
        out << "\n";
        if (status == FCI_END_OF_UPLOAD) break;
      }
      std::int32_t count = -1;
      driver->GetTestResultsCount(session, &count, &status);
      out << "GetTestResultsCount " << status << " " << count << "\n";
      out << "Close " << driver.Close(session) << "\n";
    }
    Run result;
    result.elapsed_ms = platform::now_ms() - start;
    result.transcript = out.str();
    testsupport::Unplug();
    return result;
  }
};

// Every fault the simulator plays; an answer later than the fixed mode can take (slow above
// about 94 ms) has a test of its own. With line-noise=74 the byte damaged first is the M of
// the job's MD= command, so the instrument answers every line of the procedure.
class SameOutcomeTest : public PacingTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SameOutcomeTest, InBothModes) {
  std::vector<std::string> faults;
  if (std::string(GetParam()) != "none") faults.push_back(GetParam());
  const Run fixed = Job(faults, false);
  const Run replies = Job(faults, true);
  EXPECT_EQ(replies.transcript, fixed.transcript);
}

INSTANTIATE_TEST_SUITE_P(Faults, SameOutcomeTest,
                         ::testing::Values("none", "silent", "no-answer=SN?", "no-answer=KM=R",
                                           "no-answer=MU=", "no-answer=MD=", "no-answer=ML?", "garbage", "garbage=40",
                                           "slow=60", "nul-in-transfer", "cut-listing", "unplug-after=20",
                                           "unplug-after=60", "unplug-after=300", "unplug-after=900", "line-noise=7",
                                           "line-noise=90", "line-noise=74", "memory-full", "error-stuck",
                                           "error-stuck=800", "wrong-model", "old-firmware"));

TEST_F(PacingTest, RepliesSetThePaceAndSilenceCostsTheSame) {
  const Run fixed = Job({}, false);
  const Run replies = Job({}, true);
  // The healthy job: about 36 s of fixed waits; the replies take a few seconds at 9600 baud.
  EXPECT_GT(fixed.elapsed_ms, 30'000u);
  EXPECT_LT(replies.elapsed_ms * 5, fixed.elapsed_ms);
  // A switched-off instrument: every read waits out its time-outs and retries in both modes;
  // only the few cursor pulses without I/O are gone.
  const std::uint64_t silent_fixed = Job({"silent"}, false).elapsed_ms;
  const std::uint64_t silent_replies = Job({"silent"}, true).elapsed_ms;
  EXPECT_LE(silent_replies, silent_fixed);
  EXPECT_GE(silent_replies + 1000, silent_fixed);
}

TEST_F(PacingTest, ALateInstrumentStillOpensWhenPacedByItsReplies) {
  // In the fixed mode the answer to KM=R comes after the next command's purge and is read as
  // the reply to RI?; read as it arrives, it is taken for what it is.
  EXPECT_EQ(Job({"slow=150"}, false).transcript.rfind("Open " + std::to_string(FCI_COMM_ERROR) + "\n", 0), 0u);
  const std::string healthy = Job({}, true).transcript;
  for (const char* slow : {"slow=150", "slow=1000"}) {
    SCOPED_TRACE(slow);
    EXPECT_EQ(Job({slow}, true).transcript, healthy);
  }
  // Later than the 1.3 s a file request waits, the files are missed in both modes; the
  // session still opens and the instrument is identified.
  const std::string later = Job({"slow=1500"}, true).transcript;
  const std::size_t identified = healthy.find("StartDownloading");
  EXPECT_EQ(later.substr(0, identified), healthy.substr(0, identified));
}

// Answers an earlier host asked for are still coming when the session opens: the session
// takes none of them for its own, identifies the instrument and the job after it goes as on a
// quiet line.
TEST_F(PacingTest, WhatAnEarlierHostLeftComingIsNoAnswerToTheSession) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const char* name : {"NOTES-A", "NOTES-B", "NOTES-C", "NOTES-D", "NOTES-E", "NOTES-F"}) {
    files.emplace_back(std::string(name) + ".TXT",
                       "FIELD NOTES\r\nRE=0\r\nRI=NONE,V0\r\nSN=0\r\n" + std::string(200, 'x'));
  }
  struct Case {
    const char* what;
    const char* written;
    std::uint32_t before_ms;
  };
  // The earlier host's bytes reach the instrument one character time apart; its answers begin
  // 10 ms (a listing or file 50 ms) after its command's last byte.
  const Case cases[] = {
      {"a listing still streaming", "#KM=R\r#ML?\r", 90},
      {"one RE= line", "#RE?\r", 0},
      {"three RE= lines", "#RE?\r#KM=R\r#FC=0\r", 0},
      {"a refused command and three more, the register left set", "#ZZ=1\r#KM=R\r#FC=0\r#FA=0\r", 0},
      {"a half line", "#RI?\r", 24},
      {"an earlier host's RI= and SN= answers", "#RI?\r#SN?\r", 0},
      {"the last of an earlier host's opening", "#KM=R\r#RI?\r#SN?\r", 12},
      {"a file still coming", "#KM=R\r#MU=NOTES-C.TXT\r", 100},
  };
  for (const bool reply_driven : {false, true}) {
    SCOPED_TRACE(reply_driven ? "paced by the replies" : "fixed waits");
    const std::string quiet = Job({}, reply_driven, {"", 0, files}).transcript;
    ASSERT_EQ(quiet.rfind("Open 0\nGetId 0 HVC740 74012345\n", 0), 0u) << quiet;
    for (const Case& leftover : cases) {
      SCOPED_TRACE(leftover.what);
      EXPECT_EQ(Job({}, reply_driven, {leftover.written, leftover.before_ms, files}).transcript, quiet);
    }
  }
}

// Flips the top bit of the second byte of the first procedure transfer on its way: the
// instrument sees no "MD=" and takes every line of the procedure for a command of its own,
// answering each with "RE=2", one after the other.
class SpoilsTheFirstProcedure final : public testsupport::PassThrough {
 public:
  using PassThrough::PassThrough;
  void Receive(const std::uint8_t* data, std::size_t count) override {
    if (spoiled_ || data == nullptr || count < 4 || std::memcmp(data, "#MD=", 4) != 0) {
      PassThrough::Receive(data, count);
      return;
    }
    spoiled_ = true;
    std::vector<std::uint8_t> damaged(data, data + count);
    damaged[1] ^= 0x80;
    PassThrough::Receive(damaged.data(), damaged.size());
  }

 private:
  bool spoiled_ = false;
};

// Line noise before the first file the instrument sends: three bytes the listing does not
// count, so that a read ending at the listed size leaves the file's last three bytes coming.
class NoiseBeforeTheFirstFile final : public testsupport::PassThrough {
 public:
  using PassThrough::PassThrough;
  void Receive(const std::uint8_t* data, std::size_t count) override {
    if (!done_ && data != nullptr && count >= 4 && std::memcmp(data, "#MU=", 4) == 0) armed_ = true;
    PassThrough::Receive(data, count);
  }
  void Collect(std::vector<std::uint8_t>& out) override {
    std::vector<std::uint8_t> arrived;
    PassThrough::Collect(arrived);
    if (armed_ && !arrived.empty()) {
      out.insert(out.end(), {0x85, 0x9A, 0xC3});
      armed_ = false;
      done_ = true;
    }
    out.insert(out.end(), arrived.begin(), arrived.end());
  }

 private:
  bool armed_ = false;
  bool done_ = false;
};

class LeftOnTheLineTest : public PacingTest {
 protected:
  // A fresh instrument behind `Line`, the pacing stored for the next Open.
  template <typename Line>
  sim::Engine& PlugIn(bool reply_driven) {
    platform::registry::ResetHive();
    StoreReplyDriven(reply_driven ? 1 : 0);
    engine_ = std::make_shared<sim::Engine>();
    testsupport::PlugIn(std::make_shared<Line>(engine_));
    return *engine_;
  }

  // Sessions one after the other, calls following each other at once: Open, GetId, Close.
  static std::string Sessions(int count) {
    std::ostringstream out;
    for (int i = 0; i < count; ++i) {
      const std::unique_ptr<testsupport::DriverCalls> calls = testsupport::NewDriver();
      const testsupport::DriverCalls::Opened opened = calls->Open();
      const testsupport::DriverCalls::Identity id = calls->GetId(opened.session);
      out << "Open " << opened.status << "\nGetId " << id.status << " " << id.model.value_or("null") << "\nClose "
          << calls->Close(opened.session) << "\n";
    }
    return out.str();
  }
  static constexpr char kSoundSession[] = "Open 0\nGetId 0 HVC740\nClose 0\n";
};

TEST_F(LeftOnTheLineTest, AnswersToASpoiledProcedureAreNoAnswersToLaterCalls) {
  // Only the spoiled download fails; the next one, the identity and every later session as
  // on a sound line.
  std::string expected =
      "Open 0\nDownloadTag " + std::to_string(FCI_COMM_ERROR) + "\nDownloadTag 0\nGetId 0 HVC740\nClose 0\n";
  for (int later = 0; later < 4; ++later) expected += kSoundSession;
  for (const bool reply_driven : {false, true}) {
    SCOPED_TRACE(reply_driven ? "paced by the replies" : "fixed waits");
    sim::Engine& engine = PlugIn<SpoilsTheFirstProcedure>(reply_driven);
    std::ostringstream out;
    {
      const std::unique_ptr<testsupport::DriverCalls> calls = testsupport::NewDriver();
      ASSERT_NE(calls, nullptr);
      const testsupport::DriverCalls::Opened opened = calls->Open();
      out << "Open " << opened.status << "\n";
      for (int attempt = 0; attempt < 2; ++attempt) {
        TagFixture tag;
        out << "DownloadTag " << calls->DownloadTag(opened.session, tag).status << "\n";
      }
      const testsupport::DriverCalls::Identity id = calls->GetId(opened.session);
      out << "GetId " << id.status << " " << id.model.value_or("null") << "\n";
      out << "Close " << calls->Close(opened.session) << "\n";
    }
    out << Sessions(4);
    EXPECT_EQ(out.str(), expected);
    EXPECT_TRUE(engine.instrument().store().Read("PT-101").has_value());
    testsupport::Unplug();
  }
}

TEST_F(LeftOnTheLineTest, WhatASessionLeftComingIsNoAnswerInTheNext) {
  // Paced by the replies, the read of the noisy file ends three bytes short and each later
  // read takes the tail of the one before: the close takes the last tail for its answer and
  // leaves its own still coming. The fixed waits let it come and the next write purges it.
  // The noisy file itself is no result in either pacing: its first line no longer begins with
  // its FILENAME key.
  std::string expected = "Open 0\nDownloadTag 0\nStartUploading 0\nUploadNextTag " + std::to_string(FCI_FAILED) +
                         "\nUploadNextTag " + std::to_string(FCI_END_OF_UPLOAD) + "\nClose 0\n";
  for (int later = 0; later < 3; ++later) expected += kSoundSession;
  for (const bool reply_driven : {false, true}) {
    SCOPED_TRACE(reply_driven ? "paced by the replies" : "fixed waits");
    sim::Engine& engine = PlugIn<NoiseBeforeTheFirstFile>(reply_driven);
    std::ostringstream out;
    {
      drivertest::Driver driver;
      auto* upload = Query<ICalibratorUpload>(driver, IID_ICalibratorUpload);
      testsupport::DriverCalls calls(driver.get());
      const testsupport::DriverCalls::Opened opened = calls.Open();
      out << "Open " << opened.status << "\n";
      TagFixture tag;
      out << "DownloadTag " << calls.DownloadTag(opened.session, tag).status << "\n";
      sim::RunField(engine.instrument().store(), {});
      tagFCISTATUS status = static_cast<tagFCISTATUS>(-1);
      upload->StartUploading(opened.session, &status);
      out << "StartUploading " << status << "\n";
      for (int i = 0; i < 3 && status != FCI_END_OF_UPLOAD; ++i) {
        uploadopstest::CallOut tag_out;
        upload->UploadNextTag(opened.session, &tag_out.location, &tag_out.device_tag, &tag_out.device_serial,
                              &tag_out.technician, &tag_out.service_note, &tag_out.temperature_std, &tag_out.comm_def,
                              &tag_out.as_found, &tag_out.as_left, &status);
        out << "UploadNextTag " << status << "\n";
      }
      out << "Close " << calls.Close(opened.session) << "\n";
    }
    out << Sessions(3);
    EXPECT_EQ(out.str(), expected);
    testsupport::Unplug();
  }
}

TEST_F(LeftOnTheLineTest, WhatAFileLeftComingIsNoAnswerToTheNextCall) {
  // The noisy file's read ends at its listed length three bytes short; the rest still comes
  // after it and must not become the answer to the session's next query.
  for (const bool reply_driven : {false, true}) {
    SCOPED_TRACE(reply_driven ? "paced by the replies" : "fixed waits");
    sim::Engine& engine = PlugIn<NoiseBeforeTheFirstFile>(reply_driven);
    drivertest::Driver driver;
    auto* upload = Query<ICalibratorUpload>(driver, IID_ICalibratorUpload);
    testsupport::DriverCalls calls(driver.get());
    const testsupport::DriverCalls::Opened opened = calls.Open();
    ASSERT_EQ(opened.status, FCI_OK);
    TagFixture tag;
    ASSERT_EQ(calls.DownloadTag(opened.session, tag).status, FCI_OK);
    sim::RunField(engine.instrument().store(), {});
    tagFCISTATUS status = static_cast<tagFCISTATUS>(-1);
    upload->StartUploading(opened.session, &status);
    ASSERT_EQ(status, FCI_OK);
    uploadopstest::CallOut tag_out;
    upload->UploadNextTag(opened.session, &tag_out.location, &tag_out.device_tag, &tag_out.device_serial,
                          &tag_out.technician, &tag_out.service_note, &tag_out.temperature_std, &tag_out.comm_def,
                          &tag_out.as_found, &tag_out.as_left, &status);
    EXPECT_EQ(status, FCI_FAILED);  // the noisy file is no result
    upload->AbortUpload(opened.session, &status);
    const testsupport::DriverCalls::Identity id = calls.GetId(opened.session);
    EXPECT_EQ(id.status, FCI_OK);
    EXPECT_EQ(id.model.value_or("null"), "HVC740");
    EXPECT_EQ(calls.Close(opened.session), FCI_OK);
    testsupport::Unplug();
  }
}

}  // namespace
