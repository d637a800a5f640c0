#include <gtest/gtest.h>

#include "sim/checksum.h"
#include "sim_test_support.h"

namespace {

using simtest::Exchange;

TEST(SimChecksum, SumsSignedBytesModulo100) {
  const struct {
    const char* text;
    const char* checksum;
  } cases[] = {
      {"#RE?:", "07"},   // 307
      {"#FC=1:", "40"},  // 340
      {"#KM=R:", "88"},
      {"", "00"},
      {"\xC5"
       "6",
       "-5"},  // -59 + 54: a negative sum keeps its sign
      {"\x80\x80:", "-98"},
  };
  for (const auto& c : cases) EXPECT_EQ(sim::Checksum(c.text), c.checksum) << c.text;
}

// Replies in checksum mode: the text, ':', and the checksum of both.
std::string Framed(const std::string& text) { return text + ":" + sim::Checksum(text + ":") + "\r\n"; }

TEST(SimChecksum, ChecksumModeChecksCommandsAndFramesReplies) {
  platform::ScopedVirtualClock clock;
  sim::InstrumentConfig config;
  config.pacing = false;
  config.remote = true;
  sim::Engine engine(config);
  // A host switching on frames FC=1 already.
  EXPECT_EQ(Exchange(engine, clock, "#FC=1:40\r").bytes, Framed("RE=0"));
  ASSERT_TRUE(engine.instrument().checksum_mode());
  const struct {
    std::string sent;
    std::string reply;
  } cases[] = {
      {"#RE?:07\r", Framed("RE=0")},
      {"#SN?:" + sim::Checksum("#SN?:") + "\r", Framed("SN=74012345")},
      {"#RI?:" + sim::Checksum("#RI?:") + "\r", Framed("RI=HVC740,V2.30")},
      {"#RE?:08\r", Framed("RE=4")},  // wrong checksum: refused, the register records it
      {"#RE?:07\r", Framed("RE=4")},
      {"#SN?\r", Framed("RE=4")},  // missing checksum
      {"#RE?:07\r", Framed("RE=4")},
      {"#MD=" + simtest::TransmitterProcedure() + ":" + sim::Checksum("#MD=" + simtest::TransmitterProcedure() + ":") +
           "\r",
       Framed("RE=0")},
  };
  for (const auto& c : cases) EXPECT_EQ(Exchange(engine, clock, c.sent).bytes, c.reply) << c.sent;
  EXPECT_TRUE(engine.instrument().store().Read("PT-101").has_value());
  // A host switching off sends FC=0 without a checksum; from then on plain framing.
  EXPECT_EQ(Exchange(engine, clock, "#FC=0\r").bytes, "RE=0\r\n");
  EXPECT_EQ(Exchange(engine, clock, "#SN?\r").bytes, "SN=74012345\r\n");
}

TEST(SimChecksum, PlainModeTakesNoChecksumExceptOnFc) {
  platform::ScopedVirtualClock clock;
  sim::InstrumentConfig config;
  config.pacing = false;
  config.remote = true;
  sim::Engine engine(config);
  EXPECT_EQ(Exchange(engine, clock, "#RE?:07\r").bytes, "RE=2\r\n");   // ":07" is no part of RE?
  EXPECT_EQ(Exchange(engine, clock, "#FC=1:41\r").bytes, "RE=4\r\n");  // a wrong checksum on FC= counts
  EXPECT_FALSE(engine.instrument().checksum_mode());
  const std::string procedure = simtest::TransmitterProcedure();
  EXPECT_EQ(Exchange(engine, clock, "#MD=" + procedure + ":12\r").bytes, "RE=40\r\n");
}

}  // namespace
