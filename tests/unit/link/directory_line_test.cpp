// File kinds from names, and one listing line taken apart into an entry.
#include <gtest/gtest.h>

#include <string>

#include "link/directory.h"
#include "link/instrument_link.h"
#include "tests/support/case_name.h"

namespace {

using testsupport::PrintTo;  // table cases print their name

struct NameCase {
  const char* name;
  EntryKind kind;
};

// The text after the last dot decides, compared whole and with case: "A.B.2" is as-left data,
// while "TEST1.10" and "TEST1.id" match nothing. A name without a dot is a procedure, even "ID".
// An empty or null name is EntryOther and not a procedure, and so is ".", where nothing follows
// the dot.
TEST(ClassifyFileNameTest, KindFromTheEndOfTheName) {
  const NameCase cases[] = {
      {"TEST1.1", EntryAsFound}, {"TEST1.2", EntryAsLeft}, {"TEST1.ID", EntryIdFile}, {"TEST1.SN", EntrySnFile},
      {"TEST1.id", EntryOther},  {"TEST1.10", EntryOther}, {"TEST1", EntryProcedure}, {"", EntryOther},
      {nullptr, EntryOther},     {".1", EntryAsFound},     {"A.B.2", EntryAsLeft},    {"ID", EntryProcedure},
      {".", EntryOther},
  };
  for (const NameCase& row : cases) {
    EXPECT_EQ(ClassifyFileName(row.name), row.kind) << (row.name ? row.name : "(null)");
  }
}

// The expected columns have defaults so that a refused line needs only its label, text and
// verdict. The test stops before it looks at them.
struct LineCase {
  const char* label;
  std::string line;
  bool valid;
  const char* name = "";
  const char* second = "";
  const char* third = "";
  const char* fourth = "";
  EntryKind kind = EntryOther;
};

class ParseDirectoryLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ParseDirectoryLineTest, AppendsOnlyValidEntries) {
  const LineCase& row = GetParam();
  CInstrumentLink link;
  EXPECT_EQ(link.ParseDirectoryLine(row.line.c_str(), 1024), row.valid);
  // A refused line must leave the directory empty, so a half-read entry may not stay behind. The
  // assertion also guards the call to front() below.
  ASSERT_EQ(link.Directory().size(), row.valid ? 1u : 0u);
  if (!row.valid) return;
  const DirectoryEntry& entry = *link.Directory().front();
  EXPECT_STREQ(entry.name, row.name);
  EXPECT_STREQ(entry.second_column, row.second);
  EXPECT_STREQ(entry.third_column, row.third);
  EXPECT_STREQ(entry.fourth_column, row.fourth);
  EXPECT_EQ(entry.kind, row.kind);
  EXPECT_EQ(entry.taken, 0);
}

// These live at namespace scope because LineCase keeps only a pointer to the expected name. A
// temporary string's c_str() would dangle by the time the test runs.
const std::string k24(24, 'N');
const std::string k25(25, 'N');

// The first three columns end at a tab and the fourth at a space, so a line cut off before that
// space is refused; what follows it, such as the time, is ignored. A name takes 1 to 24
// characters, the other columns may be empty, and 15 characters are too many for the second or
// fourth. The listed kind catches damaged names: "PT-1011" reads as a procedure, which contradicts
// ASFOUND, so the line is refused.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseDirectoryLineTest,
    ::testing::Values(LineCase{"Procedure", "TEST1\t12\tA\tB ", true, "TEST1", "12", "A", "B", EntryProcedure},
                      LineCase{"RestIgnored", "PT-101.1\t377\tASFOUND\t15/03/2024 09:30", true, "PT-101.1", "377",
                               "ASFOUND", "15/03/2024", EntryAsFound},
                      LineCase{"NoSpaceAfterFourth", "TEST1\t12\tA\tB", false},
                      LineCase{"TwoColumnsOnly", "TEST1\t12", false}, LineCase{"NoTabAtAll", "TEST1 12 A B", false},
                      LineCase{"Empty", "", false},
                      LineCase{"EmptyColumns", "T\t\t\t ", true, "T", "", "", "", EntryProcedure},
                      LineCase{"EmptyName", "\t1\t2\t3 ", false},
                      LineCase{"Name24", k24 + "\t1\t2\t3 ", true, k24.c_str(), "1", "2", "3", EntryProcedure},
                      LineCase{"Name25", k25 + "\t1\t2\t3 ", false},
                      LineCase{"SecondColumn15", "T\t" + std::string(15, '9') + "\t2\t3 ", false},
                      LineCase{"FourthColumn15", "T\t1\t2\t" + std::string(15, '4') + " ", false},
                      LineCase{"ControlCharacterInTheName", "T\x01\t1\t2\t3 ", false},
                      LineCase{"ControlCharacterInAColumn", "T\t1\t2\x7F\t3 ", false},
                      // The kind the instrument lists must fit the name; a word it does not list says nothing.
                      LineCase{"KindFitsTheName", "PT-101.1\t5\tASFOUND\t15/03/2024 09:30", true, "PT-101.1", "5",
                               "ASFOUND", "15/03/2024", EntryAsFound},
                      LineCase{"NameLostItsLastCharacter", "PT-101.\t5\tASFOUND\t15/03/2024 09:30", false},
                      LineCase{"NameLostItsDot", "PT-1011\t5\tASFOUND\t15/03/2024 09:30", false},
                      LineCase{"ProcedureListedAsData", "PT-101\t5\tDATA\t15/03/2024 09:30", false},
                      LineCase{"DataFile", "PT-101.ID\t5\tDATA\t15/03/2024 09:30", true, "PT-101.ID", "5", "DATA",
                               "15/03/2024", EntryIdFile},
                      LineCase{"ThirdColumn9Kept", "T\t1\t" + std::string(9, 'K') + "\t3 ", true, "T", "1", "KKKKKKKKK",
                               "3", EntryProcedure}),
    [](const ::testing::TestParamInfo<LineCase>& row) { return std::string(row.param.label); });

// The capacity counts characters without the terminating NUL. This line has 13, so a capacity of
// 12 refuses it and 13 takes it, and only the accepted call adds an entry.
TEST(ParseDirectoryLineTest, RefusesNullAndLinesLongerThanTheCapacity) {
  CInstrumentLink link;
  EXPECT_FALSE(link.ParseDirectoryLine(nullptr, 1024));
  const std::string line = "TEST1\t12\tA\tB ";
  EXPECT_FALSE(link.ParseDirectoryLine(line.c_str(), static_cast<int>(line.size()) - 1));
  EXPECT_TRUE(link.ParseDirectoryLine(line.c_str(), static_cast<int>(line.size())));
  EXPECT_EQ(link.Directory().size(), 1u);
}

// The names are given out of alphabetical order, so sorting or inserting at the front would show.
TEST(ParseDirectoryLineTest, AppendsInListingOrder) {
  CInstrumentLink link;
  for (const char* line : {"B\t1\t2\t3 ", "A\t1\t2\t3 ", "C.1\t1\t2\t3 "})
    ASSERT_TRUE(link.ParseDirectoryLine(line, 1024));
  std::string order;
  for (const auto& entry : link.Directory()) order += std::string(entry->name) + ",";
  EXPECT_EQ(order, "B,A,C.1,");
}

}  // namespace
