/*
 * Checks the helpers that scan, copy, trim and pad text. The scan and copy tests run from tables
 * whose rows hold plain indexes, which the test bodies turn into pointers into a block made by
 * Exact. Scans move the caller's cursor in place, so the tests look at where it ends up, while
 * copies report success and fill a separate buffer. Trimming and padding rewrite the text where it
 * stands, so their tests first copy the input into a writable buffer.
 */
#include "link/text_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "tests/support/case_name.h"

namespace {

using testsupport::PrintTo;  // table cases print their name

// The text in a heap block of exactly its length, without a NUL, so that any read past the
// last character is caught by the address sanitizer.
std::unique_ptr<char[]> Exact(const std::string& text) {
  auto block = std::make_unique<char[]>(text.size());
  std::memcpy(block.get(), text.data(), text.size());
  return block;
}

enum class Scan { Forward, Backward, LineEnd, SpacesForward, SpacesBackward };

// Both ends are inclusive: the character at `bound` is still examined. A scan that finds nothing
// leaves the cursor one step beyond it.
struct ScanCase {
  const char* name;
  Scan scan;
  std::string text;
  int start;
  // Used by Forward and Backward only; the other rows put 0 here.
  char c;
  int bound;     // index of `last` (forward) or `first` (backward)
  int expected;  // cursor index afterwards
};

class ScanTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanTest, StopsWhereExpectedWithoutLeavingTheText) {
  const ScanCase& row = GetParam();
  auto text = Exact(row.text);
  const char* cursor = text.get() + row.start;
  const char* bound = text.get() + row.bound;
  switch (row.scan) {
    case Scan::Forward: ScanForward(cursor, row.c, bound); break;
    case Scan::Backward: ScanBackward(cursor, row.c, bound); break;
    case Scan::LineEnd: ScanToLineEnd(cursor, bound); break;
    case Scan::SpacesForward: SkipSpacesForward(cursor, bound); break;
    case Scan::SpacesBackward: SkipSpacesBackward(cursor, bound); break;
  }
  EXPECT_EQ(cursor - text.get(), row.expected);
}

// In ForwardIgnoresBeyondLast the '=' at index 3 lies past last = 2, so the scan has missed
// although its cursor rests on an '='. A miss therefore shows in the cursor having passed the
// bound, not in the character under it. The backward rows that miss use first = 1, so that the
// cursor ends at index 0, still inside the block.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScanTest,
    ::testing::Values(ScanCase{"ForwardFinds", Scan::Forward, "AB=CD", 0, '=', 4, 2},
                      ScanCase{"ForwardFindsAtStart", Scan::Forward, "=B", 0, '=', 1, 0},
                      ScanCase{"ForwardMissesStopsPastLast", Scan::Forward, "ABCDE", 1, '=', 4, 5},
                      ScanCase{"ForwardIgnoresBeyondLast", Scan::Forward, "ABC=E", 0, '=', 2, 3},
                      ScanCase{"ForwardScansOverNul", Scan::Forward, std::string("A\0=", 3), 0, '=', 2, 2},
                      ScanCase{"BackwardFinds", Scan::Backward, "A\tB\tC", 4, '\t', 0, 3},
                      ScanCase{"BackwardMissesStopsBeforeFirst", Scan::Backward, "ABCDE", 4, '\t', 1, 0},
                      ScanCase{"LineEndCarriageReturn", Scan::LineEnd, "AB\r\n", 0, 0, 3, 2},
                      ScanCase{"LineEndLineFeed", Scan::LineEnd, "AB\n", 0, 0, 2, 2},
                      ScanCase{"LineEndMissing", Scan::LineEnd, "ABCD", 1, 0, 3, 4},
                      ScanCase{"SpacesForward", Scan::SpacesForward, "  AB", 0, 0, 3, 2},
                      ScanCase{"SpacesForwardAllSpaces", Scan::SpacesForward, "   ", 0, 0, 2, 3},
                      ScanCase{"SpacesBackward", Scan::SpacesBackward, "AB  ", 3, 0, 0, 1},
                      ScanCase{"SpacesBackwardAllSpaces", Scan::SpacesBackward, "X   ", 3, 0, 1, 0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The cursors are char* here and const char* in the table, so the scans have to accept both.
TEST(ScanNullTest, NullCursorOrBoundChangesNothing) {
  char text[] = "A=B";
  char* null_cursor = nullptr;
  ScanForward(null_cursor, '=', text + 2);
  ScanToLineEnd(null_cursor, text + 2);
  EXPECT_EQ(null_cursor, nullptr);
  char* cursor = text;
  ScanForward(cursor, '=', nullptr);
  ScanBackward(cursor, '=', nullptr);
  SkipSpacesForward(cursor, nullptr);
  EXPECT_EQ(cursor, text);
}

// `first` and `last` are inclusive indexes, and `capacity` counts the terminating NUL: 3 to 7 of
// "SN=12345" is five characters and needs a capacity of 6.
struct CopyCase {
  const char* name;
  std::string text;
  int first;
  int last;
  std::size_t capacity;
  bool ok;
  std::string expected;
};

class CopyRangeTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyRangeTest, CopiesOnlyARangeThatFits) {
  const CopyCase& row = GetParam();
  auto text = Exact(row.text);
  auto buffer = std::make_unique<char[]>(row.capacity);
  // make_unique zeroes the array, which would hide a missing terminator. With 'x' everywhere, the
  // empty text expected after a refused copy shows that CopyRange itself cleared the buffer.
  std::memset(buffer.get(), 'x', row.capacity);
  EXPECT_EQ(CopyRange(buffer.get(), row.capacity, text.get() + row.first, text.get() + row.last), row.ok);
  EXPECT_EQ(std::string(buffer.get()), row.expected);
}

// JustFits and AsLongAsCapacity mark the limit: four characters fit in 5 but not in 4, and are
// then refused whole rather than cut. A NUL inside the range ends the copy early and still counts
// as success.
INSTANTIATE_TEST_SUITE_P(Cases, CopyRangeTest,
                         ::testing::Values(CopyCase{"Middle", "SN=12345\r\n", 3, 7, 10, true, "12345"},
                                           CopyCase{"OneCharacter", "ABC", 1, 1, 2, true, "B"},
                                           CopyCase{"JustFits", "ABCD", 0, 3, 5, true, "ABCD"},
                                           CopyCase{"AsLongAsCapacity", "ABCD", 0, 3, 4, false, ""},
                                           CopyCase{"LastBeforeFirst", "ABCD", 2, 1, 10, false, ""},
                                           CopyCase{"StopsAtNul", std::string("AB\0CD", 5), 0, 4, 10, true, "AB"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(CopyRangeNullTest, NullRangeFailsWithBufferCleared) {
  char buffer[4] = {'x', 'x', 'x', 'x'};
  EXPECT_FALSE(CopyRange(buffer, sizeof buffer, nullptr, nullptr));
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_FALSE(CopyRange(nullptr, 4, buffer, buffer));
}

// Space at the end or between words stays, and text made only of space becomes empty.
TEST(TrimLeadingSpaceTest, RemovesEveryKindOfLeadingSpaceOnly) {
  const struct {
    const char* in;
    const char* out;
  } rows[] = {{" \t\n\v\f\rAB C ", "AB C "}, {"AB", "AB"}, {" \r\n", ""}, {"", ""}};
  for (const auto& row : rows) {
    char text[32];
    std::strcpy(text, row.in);
    TrimLeadingSpace(text);
    EXPECT_STREQ(text, row.out) << "input '" << row.in << "'";
  }
  TrimLeadingSpace(nullptr);
}

// The width includes the NUL, so width 41 gives 40 characters: at most 20 of text, then blanks.
// Width 23 leaves 22, hence 20 letters and two blanks.
TEST(PadFieldTest, MakesAFieldOfWidthMinusOneShowingTwentyCharacters) {
  const struct {
    std::string in;
    int width;
    std::string out;
  } rows[] = {
      {std::string(30, 'a'), 41, std::string(20, 'a') + std::string(20, ' ')},
      {"TAG", 41, "TAG" + std::string(37, ' ')},
      {"ABCDEFGHIJ", 6, "ABCDE"},                               // cut, no room for blanks
      {std::string(25, 'b'), 23, std::string(20, 'b') + "  "},  // blanks after the 20th
  };
  for (const auto& row : rows) {
    // The block must hold both the input and the padded field, whichever is longer: "ABCDEFGHIJ"
    // needs 11 bytes though its width is 6, "TAG" needs 41 for its field.
    auto text = std::make_unique<char[]>(std::max<std::size_t>(row.in.size() + 1, static_cast<std::size_t>(row.width)));
    std::strcpy(text.get(), row.in.c_str());
    PadField(text.get(), row.width);
    EXPECT_EQ(std::string(text.get()), row.out) << row.in << " width " << row.width;
  }
}

// Width 6 again means five characters and the NUL. Unlike PadField, text already longer than that
// is not cut.
TEST(PadWithSpacesTest, PadsShortTextAndLeavesLongTextAlone) {
  char text[16] = "AB";
  PadWithSpaces(text, 6);
  EXPECT_STREQ(text, "AB   ");
  std::strcpy(text, "ABCDEFG");
  PadWithSpaces(text, 6);
  EXPECT_STREQ(text, "ABCDEFG");
}

}  // namespace
