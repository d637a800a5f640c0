/*
 * Checks the text form of a class id in both directions and the running count of live task-memory
 * blocks. The two meet in the string that StringFromCLSID hands back: it is itself a counted
 * block, and the caller must release it with CoTaskMemFree. Counts are compared with one read at
 * the start of the test, so blocks already live at that point do not disturb the result.
 */
#include "platform/task_memory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Keeps the low byte of each character, enough for the ASCII of a class id; null gives an empty
// string.
std::string Narrow(LPCOLESTR wide) {
  std::string text;
  for (; wide != nullptr && *wide != 0; ++wide) text.push_back(static_cast<char>(*wide));
  return text;
}

constexpr CLSID kSample = {0x0D4F7E13, 0x549C, 0x4E0E, {0xB6, 0xCF, 0x32, 0x24, 0x92, 0x4D, 0xF9, 0xF1}};

TEST(TaskMemory, ClassIdTextIsBracedUpperCaseAndReadsBack) {
  const long before = platform::OutstandingTaskAllocations();
  LPOLESTR wide = nullptr;
  ASSERT_EQ(StringFromCLSID(kSample, &wide), S_OK);
  EXPECT_EQ(platform::OutstandingTaskAllocations(), before + 1);
  const std::string text = Narrow(wide);
  EXPECT_EQ(text, "{0D4F7E13-549C-4E0E-B6CF-3224924DF9F1}");
  CoTaskMemFree(wide);
  EXPECT_EQ(platform::OutstandingTaskAllocations(), before);

  CLSID parsed{};
  ASSERT_TRUE(CLSIDFromText(text.c_str(), parsed));
  EXPECT_EQ(parsed, kSample);
  ASSERT_TRUE(CLSIDFromText("{0d4f7e13-549c-4e0e-b6cf-3224924df9f1}", parsed));
  EXPECT_EQ(parsed, kSample);
}

TEST(TaskMemory, ClassIdTextRefusesNullTarget) { EXPECT_EQ(StringFromCLSID(kSample, nullptr), E_INVALIDARG); }

TEST(TaskMemory, MalformedClassIdTextIsRefusedAndLeavesTheTargetAlone) {
  const char* const cases[] = {
      nullptr,
      "",
      "{0D4F7E13-549C-4E0E-B6CF-3224924DF9F}",    // one digit short
      "{0D4F7E13-549C-4E0E-B6CF-3224924DF9F1",    // no closing brace
      "{0D4F7E13-549C-4E0E-B6CF-3224924DF9F1}x",  // trailing text
      "0D4F7E13-549C-4E0E-B6CF-3224924DF9F1",     // no braces
      "{0D4F7E13+549C-4E0E-B6CF-3224924DF9F1}",   // wrong separator
      "{0D4F7E13-549C-4E0E-B6CF-3224924DF9G1}",   // not a hex digit
  };
  for (const char* text : cases) {
    // Starts from a real id, so a parser that wrote some fields before refusing the text would
    // show.
    CLSID clsid = kSample;
    EXPECT_FALSE(CLSIDFromText(text, clsid)) << (text ? text : "(null)");
    EXPECT_EQ(clsid, kSample);
  }
}

TEST(TaskMemory, CountsLiveBlocksThroughReallocAndFree) {
  const long before = platform::OutstandingTaskAllocations();
  void* block = CoTaskMemAlloc(0);  // even an empty request is a block of its own
  ASSERT_NE(block, nullptr);
  block = CoTaskMemRealloc(block, 4096);
  ASSERT_NE(block, nullptr);
  void* other = CoTaskMemRealloc(nullptr, 8);  // realloc of nothing allocates
  // Two blocks: the first still counts once after growing from 0 to 4096 bytes, and the second is
  // new.
  EXPECT_EQ(platform::OutstandingTaskAllocations(), before + 2);
  EXPECT_EQ(CoTaskMemRealloc(other, 0), nullptr);  // realloc to nothing frees
  CoTaskMemFree(block);
  CoTaskMemFree(nullptr);
  EXPECT_EQ(platform::OutstandingTaskAllocations(), before);
}

}  // namespace
