// Reading the memory directory from the simulated instrument, and the counts and look-ups
// the upload walks it with.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "link/instrument_link.h"
#include "platform/failure_points.h"
#include "sim/memory_store.h"
#include "tests/support/directory_line.h"

namespace {

using simline::ListedStore;
using simline::SimLineTest;

// The tests connect a CInstrumentLink to a simulated instrument, or to a peer that answers with
// fixed text, and check what ReadDirectory leaves in the link's list. Each test sets up the line
// first, through Holding, Connect or ConnectPeer, then reads, then looks at the return value, the
// entries, the counts or the look-ups. The list lives in the fixture's link_, so a second read in
// the same test also shows what happens to earlier entries. A listing is kept whole or not at all:
// the failure cases expect both a false return and an empty list.
std::vector<std::string> Names(const CInstrumentLink& link) {
  std::vector<std::string> names;
  for (const auto& entry : link.Directory()) names.emplace_back(entry->name);
  return names;
}

class DirectoryTest : public SimLineTest {
 protected:
  // An instrument that holds the given files, listed in name order.
  void Holding(const std::vector<std::string>& names, sim::InstrumentConfig config = simline::InSession()) {
    auto store = std::make_shared<sim::InMemoryStore>();
    // Every file holds the same three bytes and stamp, which is where the size "3" and the date
    // 15/03/2024 in the entries come from. ASSERT_TRUE returns from the enclosing function, so
    // Holding has to stay void.
    for (const std::string& name : names) ASSERT_TRUE(store->Write(name, "x\r\n", sim::Stamp{2024, 3, 15, 9, 30}));
    Connect(config, store);
  }

  // GoogleTest builds a new fixture for each test, so no entries carry over from one test to the
  // next.
  CInstrumentLink link_;
};

TEST_F(DirectoryTest, OneProcedureWithItsTwoResults) {
  Holding({"PT-101", "PT-101.1", "PT-101.2"});
  ASSERT_TRUE(link_.ReadDirectory());
  EXPECT_EQ(Names(link_), (std::vector<std::string>{"PT-101", "PT-101.1", "PT-101.2"}));
  // As-found and as-left files of one procedure count as a single result: PT-101.1 and PT-101.2
  // together give 1.
  EXPECT_EQ(link_.CountResults(), 1);
  EXPECT_EQ(link_.CountProcedures(), 1);
  const DirectoryEntry& as_found = *(*std::next(link_.Directory().begin()));
  EXPECT_EQ(as_found.kind, EntryAsFound);
  EXPECT_STREQ(as_found.second_column, "3");  // the size
  EXPECT_STREQ(as_found.third_column, "ASFOUND");
  EXPECT_STREQ(as_found.fourth_column, "15/03/2024");
}

TEST_F(DirectoryTest, ListingCutShortLeavesNoEntries) {
  sim::InstrumentConfig config = simline::InSession();
  config.faults.cut_listing = true;
  Holding({"A", "A.1", "B"}, config);
  EXPECT_FALSE(link_.ReadDirectory());
  EXPECT_TRUE(link_.Directory().empty());
  EXPECT_EQ(link_.CountResults(), 0);
}

// The first line announces the entries; a listing with fewer or more is not whole, and none of
// it is kept. The peer's listing is exact text, so a line can be left out or added.
struct AnnouncedCase {
  const char* name;
  std::string answer;
  bool whole;
};

class AnnouncedEntriesTest : public DirectoryTest, public ::testing::WithParamInterface<AnnouncedCase> {};

TEST_P(AnnouncedEntriesTest, MustAllArrive) {
  // The peer answers only the listing request, so the announced count and the lines sent can
  // disagree.
  ConnectPeer(
      std::make_shared<simline::FixedReplies>(std::map<std::string, std::string>{{"#ML?\r", GetParam().answer}}));
  EXPECT_EQ(link_.ReadDirectory(), GetParam().whole);
  EXPECT_EQ(link_.Directory().size(), GetParam().whole ? 2u : 0u);
}

const std::string kTwoEntries = "A\t3\tPROC\t15/03/2024 09:30\r\nA.1\t3\tASFOUND\t15/03/2024 09:30\r\n";

// Both entry lines are sent each time while the count varies: 3 is one too many, 1 one too few,
// and "2x" is rejected despite its leading digit. In the last case a bare CR joins the two
// entries, so one line arrives where 2 were announced.
INSTANTIATE_TEST_SUITE_P(
    Listings, AnnouncedEntriesTest,
    ::testing::Values(AnnouncedCase{"AsAnnounced", "ML=2\r\n" + kTwoEntries + "\r\n", true},
                      AnnouncedCase{"OneLineLost", "ML=3\r\n" + kTwoEntries + "\r\n", false},
                      AnnouncedCase{"OneLineMore", "ML=1\r\n" + kTwoEntries + "\r\n", false},
                      AnnouncedCase{"NoCount", "ML=\r\n" + kTwoEntries + "\r\n", false},
                      AnnouncedCase{"CountNotANumber", "ML=2x\r\n" + kTwoEntries + "\r\n", false},
                      AnnouncedCase{"TwoLinesRunTogether",
                                    "ML=2\r\nA\t3\tPROC\t15/03/2024 09:30\rA.1\t3\tASFOUND\t15/03/2024 09:30\r\n\r\n",
                                    false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(DirectoryTest, CountLineReadOnlyInPartIsAFailedListingNotAnEmptyOne) {
  Holding({"PT-101", "PT-101.1"});
  // The fifth one-byte read is the carriage return after "ML=2": it fails, so the line stops
  // at "ML=2" and its CR LF is left at the head of the listing.
  platform::ArmFailure(platform::FailurePoint::SerialRead, 5, platform::FailureMode::Once);
  const bool read = link_.ReadDirectory();
  // Disarmed before the first check, so that no outcome below can leave the failure point armed.
  platform::DisarmFailures();
  EXPECT_FALSE(read);
  EXPECT_EQ(link_.CountResults(), 0);
  // The failure was armed for one read, so the same link and connection now deliver the full
  // listing.
  ASSERT_TRUE(link_.ReadDirectory());
  EXPECT_EQ(link_.CountResults(), 1);
}

TEST_F(DirectoryTest, InChecksumModeTheCountIsReadBeforeTheInstrumentsChecksum) {
  Holding({"PT-101", "PT-101.1"});
  // Handed straight to the simulated instrument, not over the line, so it already expects
  // checksums when the link switches over.
  ASSERT_TRUE(engine_->instrument().Handle("#FC=1:40", false).has_value());
  ASSERT_TRUE(link_.SetChecksumMode(true));
  ASSERT_TRUE(link_.ReadDirectory());
  EXPECT_EQ(link_.CountResults(), 1);
  static_cast<void>(link_.SetChecksumMode(false));
}

TEST_F(DirectoryTest, EmptyMemoryGivesAnEmptyList) {
  Holding({});
  // True with an empty list means an empty memory; a failed read leaves the same list but returns
  // false.
  EXPECT_TRUE(link_.ReadDirectory());
  EXPECT_TRUE(link_.Directory().empty());
  EXPECT_EQ(link_.CountResults(), 0);
  EXPECT_EQ(link_.CountProcedures(), 0);
}

TEST_F(DirectoryTest, AnOverlongNameIsNoEntryAndFailsTheListing) {
  // The middle name is 32 characters long; the acceptable names on either side of it are dropped
  // as well.
  Connect(simline::InSession(),
          std::make_shared<ListedStore>(std::vector<std::string>{"GOOD.1", std::string(30, 'L') + ".1", "NEXT"}));
  EXPECT_FALSE(link_.ReadDirectory());
  EXPECT_TRUE(link_.Directory().empty());
}

TEST_F(DirectoryTest, LineLongerThanTheReplyBufferFailsTheListing) {
  sim::InstrumentConfig config = simline::InSession();
  config.pacing = false;
  Connect(config, std::make_shared<ListedStore>(std::vector<std::string>{"A", std::string(1100, 'L'), "Z"}));
  EXPECT_FALSE(link_.ReadDirectory());
  EXPECT_TRUE(link_.Directory().empty());
}

TEST_F(DirectoryTest, RefusedInLocalModeAndSilentInstrument) {
  Holding({"A"}, sim::InstrumentConfig{});  // local mode: the instrument answers with an error
  // Puts an entry in the list first, so that finding it empty after the refusal proves something.
  ASSERT_TRUE(link_.ParseDirectoryLine("OLD\t1\t2\t3 ", 1024));
  EXPECT_FALSE(link_.ReadDirectory());
  EXPECT_TRUE(link_.Directory().empty());  // emptied before asking

  sim::InstrumentConfig silent = simline::InSession();
  silent.faults.silent = true;
  Holding({"A"}, silent);
  EXPECT_FALSE(link_.ReadDirectory());
  EXPECT_TRUE(link_.Directory().empty());
}

TEST_F(DirectoryTest, WalkOverUntakenResults) {
  Holding({"A", "A.1", "A.2", "B", "B.1"});
  ASSERT_TRUE(link_.ReadDirectory());
  ASSERT_EQ(link_.CountResults(), 2);

  // A null position starts the walk at the head of the list.
  DirectoryPosition position = nullptr;
  DirectoryEntry* first = link_.NextUntakenResult(&position);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->name, "A.1");
  EXPECT_EQ(position, first);
  link_.MarkTaken(position, 1);
  // Goes from A.1 to B.1: the as-left file A.2 and the procedure B are passed over.
  DirectoryEntry* second = link_.NextUntakenResult(&position);
  ASSERT_NE(second, nullptr);
  EXPECT_STREQ(second->name, "B.1");
  link_.MarkTaken(position, 1);
  EXPECT_EQ(link_.NextUntakenResult(&position), nullptr);
  // The null left at the end lets the same variable start a new walk after the list is read again,
  // with no pointer to an old entry.
  EXPECT_EQ(position, nullptr);

  // A fresh read clears every taken flag.
  ASSERT_TRUE(link_.ReadDirectory());
  ASSERT_NE(link_.NextUntakenResult(&position), nullptr);
  EXPECT_STREQ(position->name, "A.1");
}

TEST_F(DirectoryTest, FindEntryMatchesNamesExactly) {
  Holding({"A", "A.1", "A.2"});
  ASSERT_TRUE(link_.ReadDirectory());
  DirectoryPosition position = nullptr;
  ASSERT_TRUE(link_.FindEntry("A.2", &position));
  EXPECT_STREQ(position->name, "A.2");
  EXPECT_EQ(position->kind, EntryAsLeft);
  EXPECT_FALSE(link_.FindEntry("a.2", &position));
  // A failed look-up clears the position, here overwriting the A.2 found before. Case matters, and
  // a leading part such as "A." is no match.
  EXPECT_EQ(position, nullptr);
  EXPECT_FALSE(link_.FindEntry("A.", &position));
  EXPECT_FALSE(link_.FindEntry(nullptr, &position));
}

}  // namespace
