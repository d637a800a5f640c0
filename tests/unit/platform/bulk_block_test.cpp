/*
 * Exercises memory blocks that are reached through a handle: allocate, lock to get at the bytes,
 * unlock, grow, free. Each test keeps its block in the fixture, whose destructor frees it and
 * restores the default limit, so a test that stops early at a failed ASSERT leaves nothing behind
 * for the next one.
 */
#include "platform/bulk_block.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class BulkBlockTest : public ::testing::Test {
 protected:
  ~BulkBlockTest() override {
    platform::BulkFree(block_);
    platform::SetBulkLimit(platform::kDefaultBulkLimit);
  }
  platform::BulkHandle block_ = nullptr;
};

bool AllZero(const char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

TEST_F(BulkBlockTest, GrowsKeepingTheTextAndZeroingTheRest) {
  block_ = platform::BulkAlloc(16);
  ASSERT_NE(block_, nullptr);
  char* bytes = platform::BulkLock(block_);
  EXPECT_TRUE(AllZero(bytes, 16));
  std::memset(bytes, 'x', 16);
  EXPECT_TRUE(platform::BulkUnlock(block_));
  EXPECT_FALSE(platform::BulkUnlock(block_));  // not locked any more

  // The handle must stay the same across growth, because the fixture later frees block_. The 16
  // written bytes survive and the other 99984 must read as zero.
  ASSERT_EQ(platform::BulkReAlloc(block_, 100000), block_);
  EXPECT_EQ(platform::BulkSize(block_), 100000u);
  bytes = platform::BulkLock(block_);
  EXPECT_EQ(std::memcmp(bytes, "xxxxxxxxxxxxxxxx", 16), 0);
  EXPECT_TRUE(AllZero(bytes + 16, 100000 - 16));
  platform::BulkUnlock(block_);
}

TEST_F(BulkBlockTest, EmptyBlockStillLocksAndGrowsZeroed) {
  block_ = platform::BulkAlloc(0);
  ASSERT_NE(block_, nullptr);
  EXPECT_EQ(platform::BulkSize(block_), 0u);
  EXPECT_NE(platform::BulkLock(block_), nullptr);
  platform::BulkUnlock(block_);
  ASSERT_NE(platform::BulkReAlloc(block_, 8), nullptr);
  EXPECT_TRUE(AllZero(platform::BulkLock(block_), 8));
  platform::BulkUnlock(block_);
}

TEST_F(BulkBlockTest, LimitStopsGrowthAndKeepsTheOldBlock) {
  EXPECT_EQ(platform::SetBulkLimit(64), platform::kDefaultBulkLimit);
  // The limit is inclusive: 65 bytes are refused, 64 are granted.
  EXPECT_EQ(platform::BulkAlloc(65), nullptr);
  block_ = platform::BulkAlloc(64);
  ASSERT_NE(block_, nullptr);
  // Five bytes are the four letters and the closing zero that EXPECT_STREQ needs below.
  std::memcpy(platform::BulkLock(block_), "kept", 5);
  platform::BulkUnlock(block_);

  // A refused growth returns null while the old block stays valid, so the result must not
  // overwrite block_.
  EXPECT_EQ(platform::BulkReAlloc(block_, 65), nullptr);
  EXPECT_EQ(platform::BulkSize(block_), 64u);
  EXPECT_STREQ(platform::BulkLock(block_), "kept");
  platform::BulkUnlock(block_);
}

TEST_F(BulkBlockTest, NullBlockIsRefusedEverywhere) {
  EXPECT_EQ(platform::BulkReAlloc(nullptr, 8), nullptr);
  EXPECT_EQ(platform::BulkLock(nullptr), nullptr);
  EXPECT_FALSE(platform::BulkUnlock(nullptr));
  EXPECT_EQ(platform::BulkSize(nullptr), 0u);
  platform::BulkFree(nullptr);
}

}  // namespace
