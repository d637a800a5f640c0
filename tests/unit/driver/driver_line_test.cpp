// The driver object's private IDriverLine: why its port did not open, as the serial layer keeps
// it, and every byte of its port lent to a host's sink until the host ends the watch.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fci/driver_line.h"
#include "platform/process.h"
#include "tests/support/driver_fixture.h"

namespace {

class Recorder final : public IDriverLineSink {
 public:
  void STDMETHODCALLTYPE Sent(const BYTE* bytes, ULONG count) override {
    sent.append(reinterpret_cast<const char*>(bytes), count);
  }
  void STDMETHODCALLTYPE Received(const BYTE* bytes, ULONG count) override {
    received.append(reinterpret_cast<const char*>(bytes), count);
  }
  std::string sent;
  std::string received;
};

class DriverLineTest : public drivertest::DriverTest {
 protected:
  IDriverLine* Line(drivertest::Driver& driver) {
    void* out = nullptr;
    EXPECT_EQ(driver->QueryInterface(IID_IDriverLine, &out), S_OK);
    line_ = static_cast<IDriverLine*>(out);
    return line_;
  }
  void TearDown() override {
    if (line_ != nullptr) {
      static_cast<void>(line_->WatchLine(nullptr));
      line_->Release();
    }
    platform::UnsetEnvironment("FCI_COM7");
    DriverTest::TearDown();
  }
  IDriverLine* line_ = nullptr;
};

TEST_F(DriverLineTest, TellsWhyThePortDidNotOpenAndThatTheNextOneDid) {
  // A port mapped to a device that is not there (the Windows system has no COM7 of its own).
  ASSERT_TRUE(platform::SetEnvironment("FCI_COM7", "/nonexistent/serial-device"));
  drivertest::Driver driver;
  IDriverLine* line = Line(driver);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(driver.Open(7).status, FCI_COMM_ERROR);

  tagFCILINEOPEN kind = FCI_LINE_OTHER;
  char device[260] = "unwritten";
  char detail[512] = "unwritten";
  ASSERT_EQ(line->GetOpenFailure(&kind, device, sizeof device, detail, sizeof detail), S_OK);
  EXPECT_EQ(kind, FCI_LINE_NO_SUCH_DEVICE);
  const std::string tried = device;
  EXPECT_TRUE(tried == "/nonexistent/serial-device" || tried == "COM7") << tried;
  EXPECT_STRNE(detail, "unwritten");

  // Texts are cut to their buffers, NUL ended; buffers may be left out; the kind may not.
  char cut[4] = {'x', 'x', 'x', 'x'};
  ASSERT_EQ(line->GetOpenFailure(&kind, cut, sizeof cut, nullptr, 0), S_OK);
  EXPECT_EQ(std::string(cut), tried.substr(0, 3));
  EXPECT_EQ(line->GetOpenFailure(nullptr, device, sizeof device, detail, sizeof detail), E_POINTER);

  Attach();
  const drivertest::Driver::Opened opened = driver.Open(1);
  EXPECT_EQ(opened.status, FCI_OK);
  ASSERT_EQ(line->GetOpenFailure(&kind, device, sizeof device, nullptr, 0), S_OK);
  EXPECT_EQ(kind, FCI_LINE_OPENED);
  driver.Close(opened.session);
}

TEST_F(DriverLineTest, LendsEveryByteOfThePortUntilTheWatchEnds) {
  Attach();
  drivertest::Driver driver;
  IDriverLine* line = Line(driver);
  ASSERT_NE(line, nullptr);
  Recorder recorder;
  ASSERT_EQ(line->WatchLine(&recorder), S_OK);
  const drivertest::Driver::Opened opened = driver.Open(1);
  ASSERT_EQ(opened.status, FCI_OK);
  EXPECT_EQ(recorder.sent.rfind("#RE?\r", 0), 0u) << recorder.sent;
  EXPECT_NE(recorder.received.find("RI="), std::string::npos) << recorder.received;

  ASSERT_EQ(line->WatchLine(nullptr), S_OK);
  const std::size_t sent = recorder.sent.size();
  const std::size_t received = recorder.received.size();
  driver.Close(opened.session);
  EXPECT_EQ(recorder.sent.size(), sent) << "a byte sent after the watch ended";
  EXPECT_EQ(recorder.received.size(), received);
}

}  // namespace
