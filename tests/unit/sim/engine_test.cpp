#include <gtest/gtest.h>

#include "platform/serial_device.h"
#include "sim_test_support.h"

namespace {

using simtest::Exchange;

sim::InstrumentConfig Remote() {
  sim::InstrumentConfig config;
  config.remote = true;
  config.pacing = false;
  return config;
}

TEST(SimCommands, EachCommandGetsItsReply) {
  struct Case {
    const char* sent;
    const char* reply;
  };
  const Case cases[] = {
      {"#RI?\r", "RI=HVC740,V2.30\r\n"},
      {"#SN?\r", "SN=74012345\r\n"},
      {"#RB?\r", "RB=7.21\r\n"},
      {"#MS?\r", "MS=0.0\r\n"},
      {"#RE?\r", "RE=0\r\n"},
      {"#KM=L\r", "RE=0\r\n"},
      {"#FC=0\r", "RE=0\r\n"},
      {"*9900FA=0\r", "RE=0\r\n"},
      {"*0100RI?\r", "RI=HVC740,V2.30\r\n"},  // addressed to this unit
      {"*0500RI?\r", ""},                     // addressed to another unit on the line
      {"*9901RI?\r", "RE=2\r\n"},
      {"#XX?\r", "RE=1\r\n"},
      {"#RI?X\r", "RE=2\r\n"},
      {"#KM=Q\r", "RE=2\r\n"},
      {"#MW=B\r", "RE=2\r\n"},
      {"RI?\r", "RE=2\r\n"},
      {"#\r", "RE=1\r\n"},
      {"\r\n\r", ""},  // blank lines are ignored
      {"#ri?\r", "RE=1\r\n"},
  };
  for (const Case& c : cases) {
    platform::ScopedVirtualClock clock;
    sim::Engine engine(Remote());
    EXPECT_EQ(Exchange(engine, clock, c.sent).bytes, c.reply) << c.sent;
  }
}

TEST(SimCommands, ErrorRegisterCollectsBitsUntilRead) {
  platform::ScopedVirtualClock clock;
  sim::Engine engine(Remote());
  EXPECT_EQ(Exchange(engine, clock, "#XX?\r#KM=Q\r#RE?\r#RE?\r").bytes, "RE=1\r\nRE=2\r\nRE=3\r\nRE=0\r\n");
}

TEST(SimCommands, ModeSwitchesAndMemoryCommandsNeedRemote) {
  platform::ScopedVirtualClock clock;
  sim::InstrumentConfig config = Remote();
  config.remote = false;  // as at power-on
  sim::Engine engine(config);
  const struct {
    const char* sent;
    const char* reply;
  } local_replies[] = {
      {"#ML?\r", "RE=10\r\n"},
      {"#MU=PT-101\r", "!RE=10\r\n"},
      {"#MW=A\r", "RE=10\r\n"},
      {"#MD=\"NM:X\r\"\r", "RE=10\r\n"},
  };
  for (const auto& c : local_replies) EXPECT_EQ(Exchange(engine, clock, c.sent).bytes, c.reply) << c.sent;
  EXPECT_EQ(Exchange(engine, clock, "#KM=R\r").bytes, "RE=0\r\n");
  EXPECT_TRUE(engine.instrument().remote());
  EXPECT_EQ(Exchange(engine, clock, "#ML?\r").bytes, "ML=0\r\n\r\n");
  EXPECT_EQ(Exchange(engine, clock, "#KM=L\r#ML?\r").bytes, "RE=0\r\nRE=10\r\n");
}

TEST(SimTiming, RepliesComeAfterTheReactionTimeAtTheLineRate) {
  struct Case {
    const char* fault;
    bool pacing;
    std::uint64_t first_ms, last_ms;
  };
  // "RI=HVC740,V2.30\r\n" is 17 bytes: 17.7 ms at 9600 baud after the 10 ms reaction time.
  const Case cases[] = {
      {nullptr, true, 12, 28},
      {nullptr, false, 10, 10},
      {"slow=1500", true, 1512, 1528},
  };
  for (const Case& c : cases) {
    platform::ScopedVirtualClock clock;
    sim::InstrumentConfig config;
    config.pacing = c.pacing;
    std::string error;
    if (c.fault != nullptr) {
      ASSERT_TRUE(config.faults.Add(c.fault, error)) << error;
    }
    sim::Engine engine(config);
    const simtest::Output output = Exchange(engine, clock, "#RI?\r");
    ASSERT_EQ(output.bytes, "RI=HVC740,V2.30\r\n");
    EXPECT_EQ(output.at.front(), c.first_ms);
    EXPECT_EQ(output.at.back(), c.last_ms);
  }
}

TEST(SimTiming, ASecondReplyWaitsUntilTheLineIsFree) {
  platform::ScopedVirtualClock clock;
  sim::InstrumentConfig config;
  sim::Engine engine(config);
  const simtest::Output output = Exchange(engine, clock, "#RI?\r#RI?\r");
  ASSERT_EQ(output.bytes.size(), 34u);
  for (std::size_t i = 1; i < output.at.size(); ++i) EXPECT_GE(output.at[i], output.at[i - 1]);
  EXPECT_EQ(output.at.back(), 10u + 36u);  // 34 bytes back to back: 35.4 ms
}

TEST(SimInput, LinesAreCutAsTheInstrumentsBufferCutsThem) {
  platform::ScopedVirtualClock clock;
  sim::Engine engine(Remote());
  // An over-long command is refused as a whole.
  EXPECT_EQ(Exchange(engine, clock, "#SN?" + std::string(200, 'X') + "\r").bytes, "RE=8\r\n");
  // A command split over two writes is one command; bytes arriving in pieces are gathered.
  EXPECT_EQ(Exchange(engine, clock, "#S").bytes, "");
  EXPECT_EQ(Exchange(engine, clock, "N?\r").bytes, "SN=74012345\r\n");
  // A half line followed by a long pause is dropped, and the next line stands alone.
  EXPECT_EQ(Exchange(engine, clock, "#SN").bytes, "");
  clock.clock().advance(2500);
  EXPECT_EQ(Exchange(engine, clock, "#RI?\r").bytes, "RI=HVC740,V2.30\r\n");
  EXPECT_EQ(Exchange(engine, clock, "#RE?\r").bytes, "RE=A\r\n");  // the overrun and the dropped line
}

TEST(SimInput, TheMdLineEndsAtTheCarriageReturnAfterTheClosingQuote) {
  platform::ScopedVirtualClock clock;
  sim::Engine engine(Remote());
  const std::string procedure = simtest::TransmitterProcedure();
  // The procedure's own carriage returns do not end the command; the next command follows.
  EXPECT_EQ(Exchange(engine, clock, "#MD=" + procedure + "\r#SN?\r").bytes, "RE=0\r\nSN=74012345\r\n");
  EXPECT_EQ(engine.instrument().store().Read("PT-101"), procedure);
}

TEST(SimLoopDevice, AnswersThroughAPortNamedForIt) {
  platform::ScopedVirtualClock clock;
  const auto engine = sim::AttachSimulator("COM3", Remote(), {{"PT-101.1", "FILENAME\tPT-101.1\r\n"}});
  auto device = platform::OpenSerialPort("COM3");
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(device->SetTimeouts({100, 10, 250, 0, 0}));
  std::uint32_t count = 0;
  ASSERT_TRUE(device->Write("#MU=PT-101.1\r", 13, count));
  char reply[64] = {};
  ASSERT_TRUE(device->Read(reply, sizeof reply - 1, count));
  EXPECT_EQ(std::string(reply, count), "FILENAME\tPT-101.1\r\n");
  device.reset();
  platform::DetachAllLoopPeers();
}

}  // namespace

namespace {

TEST(SimTraffic, CountsTheBytesEachWayAndTheReactionTimes) {
  platform::ScopedVirtualClock clock;
  sim::InstrumentConfig config = Remote();
  config.faults.garbage = 2;  // line noise travels the line too
  sim::Engine engine(config);
  // RE? (RE=0 after 10 ms), MD= of a bad procedure (RE=40 after 400 ms), and a command for
  // another unit, which gets no reply.
  EXPECT_EQ(Exchange(engine, clock, "#RE?\r#MD=\"x\"\r*0500RI?\r").bytes.size(), 2 + 6u + 2 + 7u);
  const sim::Engine::Traffic traffic = engine.traffic();
  EXPECT_EQ(traffic.bytes_in, 5u + 8u + 9u);
  EXPECT_EQ(traffic.bytes_out, 2 + 6u + 2 + 7u);
  EXPECT_EQ(traffic.reaction_ms, 10u + 400u);
}

}  // namespace
