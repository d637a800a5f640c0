/*
 * Drives the instrument's file memory with its own text commands: #MD= stores a procedure, #MU=
 * gives a file back, #ML? lists, #MS? tells how full it is and #MW=A empties it. Each command runs
 * through Exchange, which advances the virtual clock until the engine has nothing more scheduled,
 * so a reply is complete when it is compared. Where a test needs contents that are no procedure,
 * it writes to the engine's store directly and then looks at them through the commands.
 */
#include <gtest/gtest.h>

#include "sim_test_support.h"

namespace {

using simtest::Exchange;
using simtest::TransmitterProcedure;

struct SimMemory : ::testing::Test {
  // Static, so that the plain TESTs below can start from the same settings and change only the
  // limits they are about.
  static sim::InstrumentConfig Config() {
    sim::InstrumentConfig config;
    config.remote = true;
    config.pacing = false;
    return config;
  }
  std::string Send(const std::string& text) { return Exchange(engine, clock, text).bytes; }
  std::string Store(const std::string& procedure) { return Send("#MD=" + procedure + "\r"); }

  // The order of these members matters: the virtual clock is in place before the engine is built,
  // and config is filled before the engine is built from it. Destruction runs the other way round,
  // so the engine goes first.
  platform::ScopedVirtualClock clock;
  sim::InstrumentConfig config = Config();
  sim::Engine engine{config};
};

TEST_F(SimMemory, StoresAProcedureUnderItsNameAndGivesItBackExactly) {
  const std::string procedure = TransmitterProcedure();
  EXPECT_EQ(Store(procedure), "RE=0\r\n");
  EXPECT_EQ(Send("#MU=PT-101\r"), procedure);
  // The size field counts the whole text, its enclosing quotes included. An empty line ends the
  // listing.
  EXPECT_EQ(Send("#ML?\r"), "ML=1\r\nPT-101\t" + std::to_string(procedure.size()) + "\tPROC\t15/03/2024 09:30\r\n\r\n");
  // Sent again, it replaces the old one.
  EXPECT_EQ(Store(procedure), "RE=0\r\n");
  EXPECT_EQ(Send("#ML?\r").substr(0, 6), "ML=1\r\n");
}

TEST_F(SimMemory, ListingShowsEveryFileInNameOrderWithItsKind) {
  // Written out of name order, so the listing has to sort them. The contents are arbitrary bytes,
  // so the kinds expected here can only follow from the names: no suffix PROC, .1 ASFOUND, .2
  // ASLEFT.
  auto& store = engine.instrument().store();
  const sim::Stamp stamp{2023, 12, 25, 14, 5};
  ASSERT_TRUE(store.Write("PT-101.2", "bb", stamp));
  ASSERT_TRUE(store.Write("PT-101", "a", stamp));
  ASSERT_TRUE(store.Write("PT-101.1", "ccc", stamp));
  ASSERT_TRUE(store.Write("UNIT.ID", "", stamp));
  EXPECT_EQ(Send("#ML?\r"),
            "ML=4\r\n"
            "PT-101\t1\tPROC\t25/12/2023 14:05\r\n"
            "PT-101.1\t3\tASFOUND\t25/12/2023 14:05\r\n"
            "PT-101.2\t2\tASLEFT\t25/12/2023 14:05\r\n"
            "UNIT.ID\t0\tDATA\t25/12/2023 14:05\r\n"
            "\r\n");
}

TEST_F(SimMemory, RefusesProceduresItCouldNotRun) {
  const std::string good = TransmitterProcedure();
  // If the line is not in the procedure, find gives npos and erase throws, so a case gone stale
  // fails instead of sending the good text. The same holds for replace below.
  auto without = [&](const std::string& line) {
    std::string text = good;
    text.erase(text.find(line), line.size());
    return text;
  };
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // Text that does not parse answers 40, a name that cannot be stored 80. One engine takes all the
  // cases, so the first 80 after the run of 40s also shows that a reply carries no bits left from
  // earlier commands.
  const struct {
    std::string text;
    const char* reply;
  } cases[] = {
      {"NM:PT-101", "RE=40\r\n"},        // not quoted
      {good + "x", "RE=40\r\n"},         // text after the closing quote
      {"\"NM:PT-101\r\"", "RE=40\r\n"},  // required lines missing
      {without("TA=4.00,20.00,0.00,100.00,0,0,0.50\r"), "RE=40\r\n"},
      {without("TP=100.0,0.2500,1\r"), "RE=40\r\n"},         // NP:5 but four points
      {replaced("OH:20.0 mA", "OH:20.0 MA"), "RE=40\r\n"},   // a unit label the instrument lacks
      {replaced("OH:20.0 mA", "OH:20.0 psi"), "RE=40\r\n"},  // OL: and OH: in different units
      {replaced("IH:100.0 psi", "IH:nan psi"), "RE=40\r\n"},
      {replaced("TA=4.00,20.00,0.00,100.00,0,0,", "TA=4.00,20.00,0.00,100.00,0,2,"), "RE=40\r\n"},
      {replaced("T:G", "XX:G"), "RE=40\r\n"},
      {replaced("\rTF\r", "\rTF\n"), "RE=40\r\n"},
      {replaced("NM:PT-101\r", "T:G\rNM:PT-101\r"), "RE=40\r\n"},  // NM: must come first
      {replaced("PT-101", "ABCDEFGHIJKLMNOPQ18"), "RE=80\r\n"},    // 19 characters: no room for ".1"
      {replaced("PT-101", ""), "RE=80\r\n"},
      {replaced("PT-101", "CON"), "RE=80\r\n"},
      {replaced("PT-101", "PT\\101"), "RE=80\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Store(c.text), c.reply) << c.text;
  EXPECT_EQ(Send("#ML?\r"), "ML=0\r\n\r\n");
  // 18 characters and ".1" make 20; the 19 refused above would have made 21.
  EXPECT_EQ(Store(replaced("PT-101", "ABCDEFGHIJKLMNOP18")), "RE=0\r\n");  // 18 characters fit
}

TEST(SimMemoryFull, ReportsNoRoomAndNoFreeSlotWithTheirOwnBits) {
  const std::string procedure = TransmitterProcedure();
  const struct {
    std::size_t capacity, max_files;
    const char* reply;
  } cases[] = {
      {procedure.size(), 64, "RE=0\r\n"},
      {procedure.size() - 1, 64, "RE=400\r\n"},
      {100000, 1, "RE=800\r\n"},
  };
  for (const auto& c : cases) {
    // The limits are fixed when the engine is built, so each case gets its own, with an empty
    // memory.
    platform::ScopedVirtualClock clock;
    sim::InstrumentConfig config = SimMemory::Config();
    config.capacity = c.capacity;
    config.max_files = c.max_files;
    sim::Engine engine(config);
    // Takes the only slot under another name, as storing PT-101 over itself would be a replacement
    // and need no new slot.
    if (c.max_files == 1) engine.instrument().store().Write("OTHER.1", "x", {});
    EXPECT_EQ(Exchange(engine, clock, "#MD=" + procedure + "\r").bytes, c.reply);
    // The reply to #MD= does not clear the register: asking for it afterwards gives the same bits
    // again.
    EXPECT_EQ(Exchange(engine, clock, "#RE?\r").bytes, std::string(c.reply));
  }
}

TEST(SimMemoryUse, PercentageIsRoundedUpToATenth) {
  // With a capacity of 1000 one byte is a tenth of a percent, so 501 bytes give 50.1. A capacity
  // of 0 has no percentage to work out and counts as full.
  const struct {
    std::size_t capacity, used;
    const char* reply;
  } cases[] = {
      {1000, 0, "MS=0.0\r\n"},    {1000, 1, "MS=0.1\r\n"},      {1000, 5, "MS=0.5\r\n"},
      {1000, 501, "MS=50.1\r\n"}, {1000, 1000, "MS=100.0\r\n"}, {0, 0, "MS=100.0\r\n"},
  };
  for (const auto& c : cases) {
    platform::ScopedVirtualClock clock;
    sim::InstrumentConfig config = SimMemory::Config();
    config.capacity = c.capacity;
    sim::Engine engine(config);
    if (c.used > 0) engine.instrument().store().Write("DATA.1", std::string(c.used, 'x'), {});
    EXPECT_EQ(Exchange(engine, clock, "#MS?\r").bytes, c.reply) << c.used << " of " << c.capacity;
  }
}

TEST_F(SimMemory, MissingFileIsAnErrorAnswerAndEraseEmptiesTheMemory) {
  ASSERT_EQ(Store(TransmitterProcedure()), "RE=0\r\n");
  // A failed #MU= answers with '!' and the register, where a successful one sends the file itself.
  const std::string missing = Send("#MU=PT-102\r");
  EXPECT_EQ(missing, "!RE=20\r\n");
  EXPECT_EQ(Send("#MU=../etc/passwd\r"), "!RE=20\r\n");
  EXPECT_EQ(Send("#RE?\r"), "RE=20\r\n");
  EXPECT_EQ(Send("#MW=A\r"), "RE=0\r\n");
  EXPECT_EQ(Send("#ML?\r"), "ML=0\r\n\r\n");
  EXPECT_EQ(Send("#MS?\r"), "MS=0.0\r\n");
}

}  // namespace
