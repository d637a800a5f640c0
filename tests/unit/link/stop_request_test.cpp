// A stop request (Ctrl-C, a closed terminal) that arrives while the port waits: every read
// and wait of the link ends on it at once, as a failure, never as a transfer that fell silent
// and so seemed whole. On virtual time, the request arriving during one of the link's sleeps.
#include "platform/stop_request.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "link/pacing.h"
#include "link/serial_port.h"
#include "platform/bulk_block.h"
#include "platform/clock.h"
#include "tests/unit/link/line_fixture.h"

namespace {

using linktest::Line;
using linktest::LineFixture;

// The fixture's virtual clock, with a stop request made at `stop_at`: as the real clock's, a
// sleep that reaches it ends there, and a sleep after it ends at once.
class StoppingClock final : public platform::Clock {
 public:
  StoppingClock(platform::VirtualClock& time, std::uint64_t stop_at) : time_(time), stop_at_(stop_at) {}
  std::uint64_t now_ms() override { return time_.now_ms(); }
  void sleep_ms(std::uint32_t ms) override {
    if (platform::StopRequested()) return;
    const std::uint64_t now = time_.now_ms();
    if (now + ms < stop_at_) {
      time_.sleep_ms(ms);
      return;
    }
    if (stop_at_ > now) time_.advance(stop_at_ - now);
    platform::RequestStop();
  }

 private:
  platform::VirtualClock& time_;
  std::uint64_t stop_at_;
};

class StopRequestTest : public LineFixture {
 protected:
  void TearDown() override {
    platform::install_clock(&clock_.clock());
    platform::ClearStopRequest();
    platform::BulkFree(block_);
    LineFixture::TearDown();
  }

  // Runs `read` with a stop request arriving `after_ms` from now; the virtual milliseconds from
  // the request to the read's end.
  std::uint64_t AfterAStopIn(std::uint64_t after_ms, const std::function<void()>& read) {
    const std::uint64_t stop_at = platform::now_ms() + after_ms;
    StoppingClock stopping(clock_.clock(), stop_at);
    platform::install_clock(&stopping);
    read();
    platform::install_clock(&clock_.clock());
    EXPECT_TRUE(platform::StopRequested()) << "the read ended before the stop came";
    return platform::now_ms() - stop_at;
  }

  platform::BulkHandle block_ = nullptr;
  std::uint32_t total_ = 0;
};

// The file has come whole (50 ms after the request) and was read when the stop arrives during
// the quiet wait that would end the transfer: the wait is cut short, so the transfer is not
// known to be whole. The fixed waits read the file after their first 250 ms wait.
TEST_F(StopRequestTest, BulkReadCutByAStopFailsInBothPacings) {
  Connect({.files = {{"PT-101.1", "AS FOUND\r\n"}}});
  for (bool reply_driven : {false, true}) {
    SCOPED_TRACE(reply_driven ? "paced by the replies" : "fixed waits");
    platform::ClearStopRequest();
    platform::BulkFree(block_);
    block_ = nullptr;
    Ask("#MU=PT-101.1\r");
    BulkResult result = BulkDone;
    const std::uint64_t after = AfterAStopIn(reply_driven ? 150 : 400, [&] {
      result = reply_driven ? ReadBulkAsItArrives(TheSerialPort(), block_, total_, 1000, 250, nullptr)
                            : TheSerialPort().ReadBulk(block_, total_, 250, 1);
    });
    EXPECT_EQ(result, BulkFailed);
    EXPECT_LE(after, 100u);
  }
}

// A reply that does not come: the lead and the retry waits end at the stop, not seconds later.
TEST_F(StopRequestTest, LineReadOnASilentLineEndsAtTheStop) {
  Connect(Line{.faults = {"silent"}});
  char reply[64];
  PortResult result = PortDone;
  const std::uint64_t after =
      AfterAStopIn(300, [&] { result = ReadLineAsItArrives(TheSerialPort(), reply, sizeof reply, 2000); });
  EXPECT_EQ(result, PortReadFailed);
  EXPECT_LE(after, 10u);

  platform::ClearStopRequest();
  const std::uint64_t fixed = AfterAStopIn(100, [&] { result = TheSerialPort().ReadLine(reply, sizeof reply); });
  EXPECT_EQ(result, PortReadFailed);
  EXPECT_LE(fixed, 400u);  // the pause before the first byte, on virtual time; a real one ends at the stop
}

// What goes out after a stop still goes out: the session's last command.
TEST_F(StopRequestTest, WritesStillGoOutAfterAStop) {
  platform::RequestStop();
  std::uint32_t written = 0;
  EXPECT_EQ(TheSerialPort().Write("#KM=L\r", 6, written), PortDone);
  EXPECT_EQ(Wire(), "#KM=L\r");
}

}  // namespace
