/*
 * Drives a simulated instrument with one injected fault at a time and checks the bytes the host
 * then sees. MakeEngine turns a fault text into an engine that holds one small file, and Exchange
 * sends it commands and gathers the replies under a virtual clock. A table covers faults that show
 * in a single exchange; separate tests follow those that depend on earlier traffic, on time or on
 * instrument state. The last test checks the fault texts themselves and needs no engine.
 */
#include <gtest/gtest.h>

#include "sim_test_support.h"

namespace {

using simtest::Exchange;

// Remote mode is set because memory commands are refused without it, and pacing is off so that
// expected times hold no line time. The stored file is three bytes with a space in the middle,
// which the NUL and single-byte faults act on.
std::unique_ptr<sim::Engine> MakeEngine(const char* fault) {
  sim::InstrumentConfig config;
  config.remote = true;
  config.pacing = false;
  std::string error;
  EXPECT_TRUE(config.faults.Add(fault, error)) << error;
  auto engine = std::make_unique<sim::Engine>(config);
  engine->instrument().store().Write("PT-101", "a b", sim::Stamp{2024, 3, 15, 9, 30});
  return engine;
}

TEST(SimFaults, EachFaultChangesWhatTheHostSees) {
  const struct {
    const char* fault;
    std::string sent;
    // A std::string because two of the expected replies contain a NUL, at which a C string would
    // end.
    std::string seen;
  } cases[] = {
      {"silent", "#RE?\r#RI?\r", ""},
      {"no-answer=SN?", "#SN?\r#RI?\r", "RI=HVC740,V2.30\r\n"},
      {"no-answer=KM=R", "#KM=R\r#KM=L\r", "RE=0\r\n"},
      {"nul-in-transfer", "#MU=PT-101\r", std::string("a\0b", 3)},
      {"nul-in-transfer", "#ML?\r", std::string("ML=1\r\nPT-101\t3\tPROC\t15/03/2024") + '\0' + "09:30\r\n\r\n"},
      {"cut-listing", "#ML?\r", "ML=1\r\nPT-101\t3\tPROC\t15/03/2024 09:30\r\n"},
      {"unplug-after=5", "#RI?\r", "RI=HV"},
      {"memory-full", "#MS?\r#MD=" + simtest::TransmitterProcedure("PT-102") + "\r", "MS=100.0\r\nRE=400\r\n"},
      {"error-stuck=800", "#RE?\r#RE?\r#SN?\r", "RE=800\r\nRE=800\r\nSN=74012345\r\n"},
      {"wrong-model", "#RI?\r", "RI=XY100,V2.30\r\n"},
      {"wrong-model=HVC410", "#RI?\r", "RI=HVC410,V2.30\r\n"},
      {"old-firmware", "#RI?\r", "RI=HVC740,V2.02.04\r\n"},
      // One answer spoiled on the way: the first to its command, counted over its line and
      // what follows, from its start or from a text in it.
      {"lose-byte=ML?@2", "#ML?\r#ML?\r",
       "ML1\r\nPT-101\t3\tPROC\t15/03/2024 09:30\r\n\r\nML=1\r\nPT-101\t3\tPROC\t15/03/2024 09:30\r\n\r\n"},
      {"lose-byte=ML?@PROC\\t+0", "#ML?\r", "ML=1\r\nPT-101\t3\tPROC\t5/03/2024 09:30\r\n\r\n"},
      {"double-byte=MU=PT-101@1", "#MU=PT-101\r", "a  b"},
      {"change-byte=MU=PT-101@a+1:2E", "#MU=PT-101\r", "a ."},
      {"cut-answer=ML?@PT-101+0", "#ML?\r", "ML=1\r\nPT-101"},
      {"lose-byte=MU=PT-101@9", "#MU=PT-101\r", "a b"},  // no such byte: the answer goes as it is
      {"lose-byte=MU=PT@0", "#MU=PT-101\r", "a b"},      // the command exactly, not one it begins
  };
  // Byte positions count from 0, and an offset after a text counts from that text's end. With
  // a+1:2E on "a b", the text ends at 1, so byte 2, the b, becomes 0x2E, a full stop. Each row
  // gets a new engine because such a fault is used up by the first matching answer.
  for (const auto& c : cases) {
    platform::ScopedVirtualClock clock;
    auto engine_owner = MakeEngine(c.fault);
    sim::Engine& engine = *engine_owner;
    EXPECT_EQ(Exchange(engine, clock, c.sent).bytes, c.seen) << c.fault << " " << c.sent;
  }
}

TEST(SimFaults, NoAnswerStillCarriesTheCommandOut) {
  platform::ScopedVirtualClock clock;
  auto engine_owner = MakeEngine("no-answer=MW=");
  sim::Engine& engine = *engine_owner;
  EXPECT_EQ(Exchange(engine, clock, "#MW=A\r").bytes, "");
  // The empty listing proves that MW=A was carried out: the file stored by MakeEngine is gone
  // although no reply came.
  EXPECT_EQ(Exchange(engine, clock, "#ML?\r").bytes, "ML=0\r\n\r\n");
}

TEST(SimFaults, UnpluggedCableCarriesNothingMore) {
  platform::ScopedVirtualClock clock;
  auto engine_owner = MakeEngine("unplug-after=6");
  sim::Engine& engine = *engine_owner;
  // This reply is exactly the six bytes the cable still carries, so it arrives whole and the break
  // comes right after it.
  EXPECT_EQ(Exchange(engine, clock, "#RE?\r").bytes, "RE=0\r\n");
  EXPECT_TRUE(engine.unplugged());
  EXPECT_EQ(Exchange(engine, clock, "#KM=L\r#RI?\r").bytes, "");
  EXPECT_TRUE(engine.instrument().remote());  // the command never reached it
}

TEST(SimFaults, ChatterNeverFallsSilentOnceATransferWasSent) {
  platform::ScopedVirtualClock clock;
  auto engine_owner = MakeEngine("chatter=100");
  sim::Engine& engine = *engine_owner;
  // A reply line starts nothing.
  EXPECT_EQ(Exchange(engine, clock, "#SN?\r").bytes, "SN=74012345\r\n");

  // The file comes 50 ms after the request, then one byte every 100 ms, for as long as anyone waits.
  const std::string request = "#MU=PT-101\r";
  engine.Receive(reinterpret_cast<const std::uint8_t*>(request.data()), request.size());
  std::vector<std::uint8_t> seen;
  for (int second = 0; second < 60; ++second) {
    clock.clock().advance(1000);
    engine.Collect(seen);
  }
  // In 60 s the file comes at 50 ms and the dots at 150, 250 and so on up to 59950 ms, which makes
  // 599. The next is due at 60050 ms, hence the 50 ms below. Collect adds to the vector, so it
  // holds the whole minute.
  EXPECT_EQ(std::string(seen.begin(), seen.end()), "a b" + std::string(599, '.'));
  EXPECT_EQ(engine.NextArrival(), clock.now_ms() + 50);
}

TEST(SimFaults, GarbageIsNoiseBeforeEveryReplyLineOnly) {
  platform::ScopedVirtualClock clock;
  auto engine_owner = MakeEngine("garbage=2");
  sim::Engine& engine = *engine_owner;
  const std::string seen = Exchange(engine, clock, "#SN?\r#MU=PT-101\r").bytes;
  // Two noise bytes, 13 for the serial number line and 3 for the file, which gets no noise of its
  // own.
  ASSERT_EQ(seen.size(), 2 + 13 + 3u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_GE(static_cast<unsigned char>(seen[i]), 0x80);
    EXPECT_LE(static_cast<unsigned char>(seen[i]), 0xFE);
  }
  EXPECT_EQ(seen.substr(2), "SN=74012345\r\na b");
}

TEST(SimFaults, LineNoiseFlipsEveryNthByteTheInstrumentReceives) {
  platform::ScopedVirtualClock clock;
  auto engine_owner = MakeEngine("line-noise=6");
  sim::Engine& engine = *engine_owner;
  EXPECT_EQ(Exchange(engine, clock, "#RE?\r").bytes, "RE=0\r\n");
  // The count runs on across writes: the 6th byte is the '#' of the next line.
  EXPECT_EQ(Exchange(engine, clock, "#RI?\r").bytes, "RE=2\r\n");
  // The 12th is the 'S' of SN?: an unknown command.
  EXPECT_EQ(Exchange(engine, clock, "#SN?\r").bytes, "RE=1\r\n");
}

// The error text must be filled exactly when a fault is refused. Some faults have a default and
// may stand alone (slow, chatter), others need a value (unplug-after, line-noise), and some take
// none (silent, other-serial). In a byte fault an offset with a plus sign needs a text before it.
TEST(SimFaults, FaultTextsAreChecked) {
  const struct {
    const char* text;
    bool accepted;
  } cases[] = {
      {"silent", true},
      {"silent=1", false},
      {"no-answer", false},
      {"no-answer=RI?", true},
      {"slow", true},
      {"slow=fast", false},
      {"unplug-after", false},
      {"unplug-after=200", true},
      {"error-stuck=40A", true},
      {"error-stuck=xyz", false},
      {"melted", false},
      {"garbage=-1", false},
      {"line-noise=7", true},
      {"line-noise=0", false},
      {"line-noise", false},
      {"chatter", true},
      {"chatter=0", false},
      {"chatter=x", false},
      {"lose-byte=MU=PT-101.1@57", true},
      {"lose-byte=MU=PT-101.1@DATE:+8", true},
      {"lose-byte=ML?", false},
      {"lose-byte=@3", false},
      {"lose-byte=ML?@+3", false},
      {"lose-byte=ML?@x", false},
      {"change-byte=ML?@3:41", true},
      {"change-byte=ML?@3", false},
      {"change-byte=ML?@3:4G", false},
      {"cut-answer=ML?@TIME:+0", true},
      {"other-serial", true},
      {"other-serial=TX1", false},
  };
  for (const auto& c : cases) {
    sim::FaultPlan plan;
    std::string error;
    EXPECT_EQ(plan.Add(c.text, error), c.accepted) << c.text;
    EXPECT_EQ(error.empty(), c.accepted) << c.text;
  }
}

}  // namespace
