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

platform::LineSettings Format(std::uint32_t baud, std::uint8_t data_bits, platform::Parity parity,
                              platform::StopBits stop_bits) {
  platform::LineSettings settings;
  settings.baud_rate = baud;
  settings.data_bits = data_bits;
  settings.parity = parity;
  settings.stop_bits = stop_bits;
  return settings;
}

TEST(SimTiming, ACharacterTakesItsBitsAtTheBaudRate) {
  using platform::Parity;
  using platform::StopBits;
  const struct {
    platform::LineSettings settings;
    std::uint64_t us_for_96;  // 96 characters back to back
  } cases[] = {
      {Format(9600, 8, Parity::None, StopBits::One), 100000},  // 10 bits
      {Format(9600, 7, Parity::Even, StopBits::One), 100000},
      {Format(9600, 8, Parity::Odd, StopBits::One), 110000},
      {Format(9600, 8, Parity::None, StopBits::Two), 110000},
      {Format(9600, 5, Parity::None, StopBits::OnePointFive), 75000},
      {Format(4800, 8, Parity::None, StopBits::One), 200000},
      {Format(0, 8, Parity::None, StopBits::One), 100000},  // a rate termios has no code for
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sim::LineRate::Of(c.settings).DurationUs(96), c.us_for_96)
        << c.settings.baud_rate << " baud, " << int{c.settings.data_bits} << " data bits";
  }
}

TEST(SimTiming, RepliesComeAfterTheCommandHasArrivedAndTheReactionTimeAtTheLineRate) {
  struct Case {
    const char* fault;
    bool pacing;
    std::uint32_t baud;
    std::uint64_t first_ms, last_ms;
  };
  // "#RI?\r" is 5 bytes, 5.2 ms at 9600 8N1; "RI=HVC740,V2.30\r\n" is 17 bytes: its first byte
  // has arrived 1.04 ms after the 10 ms reaction time, its last 17.7 ms after it.
  const Case cases[] = {
      {nullptr, true, 9600, 17, 33},
      {nullptr, true, 4800, 23, 56},
      {nullptr, false, 9600, 10, 10},
      {"slow=1500", true, 9600, 1517, 1533},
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
    engine.SetLineRate(sim::LineRate::Of(Format(c.baud, 8, platform::Parity::None, platform::StopBits::One)));
    const simtest::Output output = Exchange(engine, clock, "#RI?\r");
    ASSERT_EQ(output.bytes, "RI=HVC740,V2.30\r\n");
    EXPECT_EQ(output.at.front(), c.first_ms) << c.baud << (c.fault ? c.fault : "");
    EXPECT_EQ(output.at.back(), c.last_ms) << c.baud << (c.fault ? c.fault : "");
  }
}

TEST(SimTiming, AHostByteArrivesACharacterTimeAfterItWasWrittenAndAfterTheOneBefore) {
  struct Case {
    const char* first;  // written first, then the clock runs `pause_ms`
    std::uint64_t pause_ms;
    std::uint64_t first_reply_ms;  // after the second write of "?\r"
  };
  const Case cases[] = {
      // "#RI" has long arrived: "?\r" takes its own 2.1 ms, then 10 ms and one character.
      {"#RI", 100, 14},
      // Twelve bytes, the last of them 12.5 ms after the first write, are still on their way
      // 2 ms after it: "?\r" follows them, 10.5 + 2.1 + 10 + 1.0 ms after the second write.
      {"\r\r\r\r\r\r\r\r\r#RI", 2, 24},
  };
  for (const Case& c : cases) {
    platform::ScopedVirtualClock clock;
    sim::Engine engine;
    const std::string first = c.first;
    engine.Receive(reinterpret_cast<const std::uint8_t*>(first.data()), first.size());
    clock.clock().advance(c.pause_ms);
    const simtest::Output output = Exchange(engine, clock, "?\r");
    ASSERT_EQ(output.bytes, "RI=HVC740,V2.30\r\n") << c.pause_ms;
    EXPECT_EQ(output.at.front(), c.first_reply_ms) << c.pause_ms;
  }
}

TEST(SimTiming, ASecondReplyWaitsUntilTheLineIsFree) {
  platform::ScopedVirtualClock clock;
  sim::InstrumentConfig config;
  sim::Engine engine(config);
  const simtest::Output output = Exchange(engine, clock, "#RI?\r#RI?\r");
  ASSERT_EQ(output.bytes.size(), 34u);
  for (std::size_t i = 1; i < output.at.size(); ++i) EXPECT_GE(output.at[i], output.at[i - 1]);
  // The first reply begins 10 ms after the first command's 5.2 ms; then 34 bytes back to back.
  EXPECT_EQ(output.at.back(), 51u);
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
