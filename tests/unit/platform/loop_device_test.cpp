#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "platform/clock.h"
#include "platform/loop_device.h"

namespace {

// A peer that answers every byte it receives with a fixed text, each byte arriving
// `gap_ms` after the previous one, starting `delay_ms` after the request.
class EchoLaterPeer final : public platform::LoopPeer {
 public:
  EchoLaterPeer(std::string reply, std::uint64_t delay_ms, std::uint64_t gap_ms)
      : reply_(std::move(reply)), delay_ms_(delay_ms), gap_ms_(gap_ms) {}
  void Receive(const std::uint8_t*, std::size_t) override {
    std::uint64_t at = platform::now_ms() + delay_ms_;
    for (char c : reply_) {
      pending_.push_back({at, static_cast<std::uint8_t>(c)});
      at += gap_ms_;
    }
  }
  void Collect(std::vector<std::uint8_t>& out) override {
    while (!pending_.empty() && pending_.front().at <= platform::now_ms()) {
      out.push_back(pending_.front().byte);
      pending_.pop_front();
    }
  }
  std::optional<std::uint64_t> NextArrival() override {
    if (pending_.empty()) return std::nullopt;
    return pending_.front().at;
  }

 private:
  struct Scheduled {
    std::uint64_t at;
    std::uint8_t byte;
  };
  std::string reply_;
  std::uint64_t delay_ms_, gap_ms_;
  std::deque<Scheduled> pending_;
};

platform::Timeouts PortTimeouts() { return {100, 10, 250, 0, 0}; }

TEST(LoopDevice, OneByteReadTimesOutAfterTotalTimeout) {
  platform::ScopedVirtualClock clock;
  auto device = platform::MakeLoopDevice(std::make_shared<EchoLaterPeer>("", 0, 0));
  ASSERT_TRUE(device->SetTimeouts(PortTimeouts()));
  std::uint8_t byte = 0;
  std::uint32_t got = 99;
  const auto start = clock.now_ms();
  ASSERT_TRUE(device->Read(&byte, 1, got));
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(clock.now_ms() - start, 260u);
}

TEST(LoopDevice, ReadWaitsForScheduledBytesAndStopsAtInterval) {
  struct Case {
    std::uint64_t delay, gap;
    std::uint32_t want;
    std::uint32_t expect_got;
    std::uint64_t expect_ms;
  } cases[] = {
      {50, 1, 1, 1, 50},    // one byte that comes within the total time-out
      {300, 1, 1, 0, 260},  // one byte that comes too late
      {0, 1, 4, 4, 3},      // four paced bytes
      {0, 150, 4, 1, 100},  // a gap longer than the interval ends the read after one byte
  };
  for (const Case& c : cases) {
    platform::ScopedVirtualClock clock;
    auto device = platform::MakeLoopDevice(std::make_shared<EchoLaterPeer>("ABCD", c.delay, c.gap));
    ASSERT_TRUE(device->SetTimeouts(PortTimeouts()));
    std::uint32_t written = 0;
    ASSERT_TRUE(device->Write("x", 1, written));
    std::uint8_t buffer[8] = {};
    std::uint32_t got = 0;
    const auto start = clock.now_ms();
    ASSERT_TRUE(device->Read(buffer, c.want, got));
    EXPECT_EQ(got, c.expect_got) << "delay " << c.delay << " gap " << c.gap;
    EXPECT_EQ(clock.now_ms() - start, c.expect_ms) << "delay " << c.delay << " gap " << c.gap;
  }
}

TEST(LoopDevice, PurgeDiscardsArrivedInputOnly) {
  platform::ScopedVirtualClock clock;
  auto device = platform::MakeLoopDevice(std::make_shared<EchoLaterPeer>("ABCD", 0, 10));
  std::uint32_t written = 0;
  ASSERT_TRUE(device->Write("x", 1, written));
  clock.clock().advance(15);  // A and B have arrived, C and D are on the way
  std::uint32_t waiting = 0;
  ASSERT_TRUE(device->ClearErrorAndCount(waiting));
  EXPECT_EQ(waiting, 2u);
  ASSERT_TRUE(device->Purge());
  ASSERT_TRUE(device->ClearErrorAndCount(waiting));
  EXPECT_EQ(waiting, 0u);
  clock.clock().advance(20);
  ASSERT_TRUE(device->ClearErrorAndCount(waiting));
  EXPECT_EQ(waiting, 2u);
}

}  // namespace
