// Two driver objects on two threads share the one port: each whole exchange holds the line,
// so neither object's command lands between another's command and its reply.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/task_memory.h"
#include "tests/support/simulated_line.h"
#include "tests/support/writes_by_thread.h"
#include "tests/support/driver_fixture.h"

namespace {

using drivertest::Driver;
using drivertest::DriverTest;

using Line = testsupport::WritesByThread;

// Takes ownership of `text`: the string is freed here, so a pointer may be passed only once. Each
// wide character is cut to one char, which keeps plain ASCII intact; null gives an empty string.
std::string Narrow(LPWSTR text) {
  std::string narrow;
  for (LPCWSTR c = text; c != nullptr && *c != 0; ++c) narrow += static_cast<char>(*c);
  CoTaskMemFree(text);
  return narrow;
}

TEST_F(DriverTest, TwoThreadsNeverInterleaveOnTheLine) {
  sim::InstrumentConfig config;
  config.pacing = false;
  auto engine = std::make_shared<sim::Engine>(config);
  // The checks at the end need both the bytes of each write and the thread that made it.
  auto line = std::make_shared<Line>(engine);
  platform::AttachLoopPeer("COM1", line);

  Driver first;
  Driver second;
  const LONG first_session = first.Open().session;
  const LONG second_session = second.Open().session;
  ASSERT_NE(first_session, 0);
  ASSERT_NE(second_session, 0);
  // Writes made while opening came from this thread, so they are counted here and skipped below.
  const std::size_t opening_lines = line->writes().size();

  constexpr int kRounds = 40;
  // Both threads add to this count, hence the atomic.
  std::atomic<int> wrong_answers{0};
  auto ask = [&](Driver& driver, LONG session) {
    for (int round = 0; round < kRounds; ++round) {
      LPWSTR manufacturer = nullptr;
      LPWSTR model = nullptr;
      LPWSTR serial = nullptr;
      // Preset so that a call that leaves the status unset does not pass for FCI_OK.
      auto status = static_cast<tagFCISTATUS>(-1);
      driver->GetId(session, &manufacturer, &model, &serial, &status);
      if (status != FCI_OK || Narrow(manufacturer) != "Varek" || Narrow(model) != "HVC740" ||
          Narrow(serial) != "74012345") {
        ++wrong_answers;
      }
    }
  };
  // std::thread copies its arguments; std::ref lets `ask` work on the driver itself.
  std::thread one(ask, std::ref(first), first_session);
  std::thread two(ask, std::ref(second), second_session);
  one.join();
  two.join();
  EXPECT_EQ(wrong_answers.load(), 0);

  // Every identification is RI? and then SN? from the same thread, with nothing between.
  const std::vector<Line::Write> written = line->writes();
  std::vector<Line::Write> asked(written.begin() + static_cast<std::ptrdiff_t>(opening_lines), written.end());
  // 2 threads * 2 commands * 40 rounds = 160 writes; a command sent twice would break the count.
  ASSERT_EQ(asked.size(), 2u * 2u * kRounds);
  // Which thread goes first is left open. An order such as RI?, RI?, SN?, SN? fails at index 1,
  // where SN? is due.
  for (std::size_t i = 0; i + 1 < asked.size(); i += 2) {
    EXPECT_EQ(asked[i].bytes, "#RI?\r") << i;
    EXPECT_EQ(asked[i + 1].bytes, "#SN?\r") << i;
    EXPECT_EQ(asked[i].thread, asked[i + 1].thread) << i;
  }
}

}  // namespace
