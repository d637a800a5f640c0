/*
 * Checks the current cursor, which is shared by the whole process, together with its change
 * history and its listener. A virtual clock starting at 5000 ms stamps the changes, so the tests
 * can compare exact times. The fixture resets cursor and history before and after each test, since
 * state left by one would show in the next.
 */
#include "platform/cursor.h"

#include <gtest/gtest.h>

#include "platform/clock.h"

namespace {

using platform::StandardCursor;

class CursorTest : public ::testing::Test {
 protected:
  CursorTest() {
    platform::SetCursor(0);
    // Cleared after the reset, so that an entry made by SetCursor(0) cannot count as the test's
    // own.
    platform::ClearCursorHistory();
  }
  ~CursorTest() override {
    // The listener goes first: it may be a local of a test body that has already ended, and the
    // reset below must not call it.
    platform::SetCursorListener(nullptr);
    platform::SetCursor(0);
    platform::ClearCursorHistory();
  }
  platform::ScopedVirtualClock clock_{5000};
  const platform::CursorHandle wait_ = platform::LoadStandardCursor(StandardCursor::Wait);
  const platform::CursorHandle beam_ = platform::LoadStandardCursor(StandardCursor::IBeam);
  const platform::CursorHandle arrow_ = platform::LoadStandardCursor(StandardCursor::Arrow);
};

TEST_F(CursorTest, StandardCursorsAreStableDistinctHandles) {
  EXPECT_NE(wait_, 0u);
  EXPECT_NE(beam_, 0u);
  EXPECT_NE(arrow_, 0u);
  EXPECT_NE(wait_, beam_);
  EXPECT_NE(wait_, arrow_);
  EXPECT_EQ(platform::LoadStandardCursor(StandardCursor::Wait), wait_);
  EXPECT_EQ(platform::CursorKind(wait_), StandardCursor::Wait);
  EXPECT_EQ(platform::CursorKind(beam_), StandardCursor::IBeam);
  EXPECT_EQ(platform::CursorKind(0), StandardCursor::Arrow);
}

TEST_F(CursorTest, SetReturnsThePreviousAndRecordsTheTime) {
  EXPECT_EQ(platform::SetCursor(wait_), 0u);
  clock_.clock().advance(250);
  EXPECT_EQ(platform::SetCursor(beam_), wait_);
  EXPECT_EQ(platform::CurrentCursor(), beam_);

  const auto history = platform::CursorHistory();
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].cursor, wait_);
  EXPECT_EQ(history[0].at_ms, 5000u);
  EXPECT_EQ(history[1].cursor, beam_);
  EXPECT_EQ(history[1].at_ms, 5250u);
}

TEST_F(CursorTest, HistoryKeepsTheMostRecentChanges) {
  for (int i = 0; i < 5000; ++i) {
    platform::SetCursor(i % 2 == 0 ? wait_ : arrow_);
    clock_.clock().advance(1);
  }
  const auto history = platform::CursorHistory();
  ASSERT_EQ(history.size(), 4096u);
  // 5000 changes at 1 ms steps are stamped 5000 to 9999. With 4096 kept, the oldest 904 are gone
  // and the first one left is stamped 5904.
  EXPECT_EQ(history.front().at_ms, 5000u + 5000u - 4096u);
  EXPECT_EQ(history.back().at_ms, 5000u + 4999u);
  EXPECT_EQ(history.back().cursor, arrow_);
}

TEST_F(CursorTest, ListenerHearsEveryChangeUntilRemoved) {
  struct Listener : platform::CursorListener {
    void CursorChanged(platform::CursorHandle cursor) override {
      heard.push_back(cursor);
      current_seen = platform::CurrentCursor();  // may ask back without deadlock
    }
    std::vector<platform::CursorHandle> heard;
    platform::CursorHandle current_seen = 0;
  } listener;
  platform::SetCursorListener(&listener);
  platform::SetCursor(wait_);
  // CurrentCursor() already gives the new handle inside the callback, so the change is stored
  // before the listener is told.
  EXPECT_EQ(listener.current_seen, wait_);
  platform::SetCursor(arrow_);
  platform::SetCursorListener(nullptr);
  platform::SetCursor(beam_);
  EXPECT_EQ(listener.heard, (std::vector<platform::CursorHandle>{wait_, arrow_}));
}

}  // namespace
