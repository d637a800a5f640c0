/*
 * Checks a wait that blinks the cursor while it runs, and a scope object that shows the wait
 * cursor and then puts the earlier one back. Time comes from a virtual clock, so the waits can be
 * measured to the millisecond. Cursor changes are read from a history that must be cleared after
 * the scope object has set its own.
 */
#include "link/cursor_wait.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/cursor.h"

namespace {

using platform::StandardCursor;

// A wait above 0 gains one 100 ms pulse, plus two for each whole second: 1500 becomes 1500 + 100 +
// 200 = 1800.
TEST(WaitWithCursorTest, LastsTheWaitPlusItsPulses) {
  const struct {
    std::uint32_t ms;
    std::uint64_t lasts;
  } rows[] = {{0, 0}, {100, 200}, {999, 1099}, {1000, 1300}, {1500, 1800}, {2000, 2500}, {3000, 3700}};
  for (const auto& row : rows) {
    platform::ScopedVirtualClock clock;
    WaitWithCursor(row.ms);
    EXPECT_EQ(clock.now_ms() - 1'000'000, row.lasts) << row.ms << " ms";
  }
}

TEST(WaitWithCursorTest, PulsesTheBeamAndRestoresTheWaitCursor) {
  platform::ScopedVirtualClock clock;
  platform::SetCursor(0);
  {
    WaitCursor wait;
    EXPECT_EQ(platform::CursorKind(platform::CurrentCursor()), StandardCursor::Wait);
    platform::ClearCursorHistory();
    WaitWithCursor(1000);
    // One pulse, then two for the whole second: beam, back to the wait cursor, three times.
    const auto history = platform::CursorHistory();
    ASSERT_EQ(history.size(), 6u);
    for (std::size_t i = 0; i < history.size(); ++i) {
      EXPECT_EQ(platform::CursorKind(history[i].cursor), i % 2 == 0 ? StandardCursor::IBeam : StandardCursor::Wait);
    }
    EXPECT_EQ(history[1].at_ms - history[0].at_ms, 100u);
  }
  // No cursor was set before the wait cursor, so the arrow comes back.
  EXPECT_EQ(platform::CursorKind(platform::CurrentCursor()), StandardCursor::Arrow);
  EXPECT_NE(platform::CurrentCursor(), 0u);
}

TEST(WaitCursorTest, PutsBackThePreviousCursor) {
  const platform::CursorHandle beam = platform::LoadStandardCursor(StandardCursor::IBeam);
  platform::SetCursor(beam);
  { WaitCursor wait; }
  EXPECT_EQ(platform::CurrentCursor(), beam);
}

}  // namespace
