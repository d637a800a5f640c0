// Narrow driver texts to task-allocated wide strings and back, byte for character.
#include "com/string_handover.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(ToTaskMemWideTest, EveryByteBecomesTheCharacterOfTheSameCode) {
  // The bytes from 0x80 up are negative where char is signed. Widened without a cast to unsigned,
  // 0xE9 would become 0xFFE9.
  const char text[] = "A\x7f\x80\xe9\xff";
  LPWSTR wide = reinterpret_cast<LPWSTR>(1);
  ASSERT_EQ(ToTaskMemWide(&wide, text), S_OK);
  ASSERT_NE(wide, nullptr);
  const WCHAR expected[] = {u'A', 0x7F, 0x80, 0xE9, 0xFF, 0};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(wide[i], expected[i]) << i;
  CoTaskMemFree(wide);
}

// Empty and null text both succeed with a null pointer in place of an allocated empty string. The
// pointer starts non-null to show that it is overwritten.
TEST(ToTaskMemWideTest, EmptyTextGivesNoString) {
  LPWSTR wide = reinterpret_cast<LPWSTR>(1);
  EXPECT_EQ(ToTaskMemWide(&wide, ""), S_OK);
  EXPECT_EQ(wide, nullptr);
  const long before = platform::OutstandingTaskAllocations();
  wide = reinterpret_cast<LPWSTR>(1);
  EXPECT_EQ(ToTaskMemWide(&wide, nullptr), S_OK);
  EXPECT_EQ(wide, nullptr);
  EXPECT_EQ(platform::OutstandingTaskAllocations(), before);
}

TEST(CopyTaskMemWideTest, CopiesWholeText) {
  const WCHAR text[] = {u'T', 0x1234, u'g', 0};
  LPWSTR copy = nullptr;
  ASSERT_EQ(CopyTaskMemWide(&copy, text), S_OK);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, text);
  // The size includes the terminator, so four characters are compared and the one above 255 has to
  // survive.
  EXPECT_EQ(std::memcmp(copy, text, sizeof text), 0);
  CoTaskMemFree(copy);

  // Unlike ToTaskMemWide, an empty text is copied here as an allocated string with just a
  // terminator, which the caller has to free.
  const WCHAR empty[] = {0};
  ASSERT_EQ(CopyTaskMemWide(&copy, empty), S_OK);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy[0], 0);
  CoTaskMemFree(copy);
}

// The size counts the terminator too: 123456 in a field of 6 is cut to 12345 and gives -1.
struct FixedCase {
  std::u16string text;
  std::size_t size;
  int result;
  std::string field;
};

TEST(WideToFixedTest, FitsOrSaysItDidNot) {
  const FixedCase cases[] = {
      {u"PT-101", 21, 0, "PT-101"},
      {u"12345", 6, 0, "12345"},    // size - 1 characters fit
      {u"123456", 6, -1, "12345"},  // size characters do not
      {u"", 4, 0, ""},
      {u"ab\u00e9c", 8, 0,
       "ab\xe9"
       "c"},
      {u"ab\u0100cd", 8, 0, "ab"},  // a character above 255 ends the conversion
  };
  for (const FixedCase& row : cases) {
    char buffer[32];
    // Filled with a marker so that a write past the field shows. The buffer must be larger than
    // the largest size in the table, 21.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(WideToFixed(buffer, row.size, reinterpret_cast<LPCWSTR>(row.text.c_str())), row.result);
    EXPECT_EQ(std::string(buffer), row.field);
    EXPECT_EQ(buffer[row.size], 'x');  // nothing written past the field
  }
}

}  // namespace
