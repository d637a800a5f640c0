// A real unplug: hvcsim on a pty is killed (SIGKILL, as a pulled cable or a crashed program
// leaves the line) while the driver collects a result file, on the real clock. The upload must
// end within the protocol's waits without handing out a tag from the cut transfer (an as-found
// file that could not be received is passed over, so the upload ends with fewer tags than the
// count; a host compares the two); once the simulator is back on the same link, Close and
// Open give a working session again and the upload comes back whole.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/process.h"
#include "tests/support/stress_fixture.h"

namespace {

using testsupport::DriverCalls;

class RealUnplug : public TempHive {
 protected:
  void SetUp() override {
    TempHive::SetUp();
    link_ = dir() + "/calibrator";
    memory_ = dir() + "/memory";
    std::filesystem::create_directories(memory_);
    ASSERT_TRUE(platform::SetEnvironment("FCI_COM1", link_));
  }
  void TearDown() override {
    calls_.reset();
    simulator_.reset();
    platform::UnsetEnvironment("FCI_COM1");
    TempHive::TearDown();
  }

  // hvcsim on the link, serving the memory folder, at the line rate of 9600 baud.
  void StartSimulator() {
    std::string error;
    simulator_ = platform::ChildProcess::Start(FCI_SIMULATOR, {"--link", link_, "--memory", memory_}, error);
    ASSERT_NE(simulator_, nullptr) << error;
    std::string line;
    ASSERT_TRUE(simulator_->ReadLine(line, 15000));
    ASSERT_EQ(line, "ready " + link_);
  }
  void KillSimulator() {
    std::system(("kill -KILL " + std::to_string(simulator_->id())).c_str());
    simulator_->Wait();
  }
  void FieldRun() {
    std::string error;
    auto run = platform::ChildProcess::Start(FCI_SIMULATOR, {"field-run", "--memory", memory_}, error);
    ASSERT_NE(run, nullptr) << error;
    ASSERT_EQ(run->Wait(), 0);
  }

  std::string link_;
  std::string memory_;
  std::unique_ptr<platform::ChildProcess> simulator_;
  std::unique_ptr<DriverCalls> calls_;
};

TEST_F(RealUnplug, SimulatorKilledMidTransferThenBack) {
  StartSimulator();
  calls_ = testsupport::NewDriver();
  DriverCalls::Opened opened = calls_->Open();
  ASSERT_EQ(opened.status, FCI_OK);
  TagFixture tag;
  tag.EvenPoints(21);  // a long result file, so the kill lands inside its transfer
  ASSERT_EQ(calls_->DownloadTag(opened.session, tag).status, FCI_OK);
  FieldRun();

  // The upload's first file request is answered after a second's wait and its bytes then
  // take about two seconds at 9600 baud: the simulator dies in the middle.
  const auto started = std::chrono::steady_clock::now();
  std::thread killer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(6500));
    KillSimulator();
  });
  const host::UploadRun cut = calls_->Upload(opened.session);
  killer.join();
  const auto took = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
  std::cout << "upload with the simulator killed: StartUploading " << cut.start_status << ", " << cut.tags.size()
            << " tags, " << (cut.reached_end ? "ended" : "did not end") << ", " << took.count() << " s\n";
  EXPECT_EQ(cut.start_status, FCI_OK);  // the listing came before the kill: one result
  for (const host::UploadedTag& uploaded : cut.tags) {
    EXPECT_NE(uploaded.status, FCI_OK) << "a tag handed out from a transfer that was cut";
  }
  EXPECT_LT(took.count(), 60) << "the driver waited beyond the protocol's own waits";

  // The host ends the session; the simulator comes back on the same link; a new session works.
  EXPECT_EQ(calls_->Close(opened.session), FCI_OK);
  StartSimulator();
  opened = calls_->Open();
  ASSERT_EQ(opened.status, FCI_OK);
  const host::UploadRun whole = calls_->Upload(opened.session);
  EXPECT_TRUE(whole.Succeeded());
  ASSERT_EQ(whole.tags.size(), 1u);
  ASSERT_TRUE(whole.tags[0].as_found.has_value());
  EXPECT_EQ(whole.tags[0].as_found->points.size(), 21u);
  EXPECT_EQ(calls_->Close(opened.session), FCI_OK);
}

}  // namespace
