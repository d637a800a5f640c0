// Command framing and the two reply forms: on a link whose reply buffer the test fills, and on
// the replies of the simulated instrument.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "link/instrument_link.h"
#include "platform/clock.h"
#include "tests/unit/link/line_fixture.h"

namespace {

using linktest::Faulty;
using linktest::Line;
using linktest::LineFixture;

// No port is open: switching the framing only waits out its unanswered reads.
class FramingTest : public ::testing::Test {
 protected:
  void SetReply(const std::string& text) {
    std::memset(link_.ReplyBuffer(), 0, CInstrumentLink::kReplySize);
    std::memcpy(link_.ReplyBuffer(), text.data(), std::min(text.size(), CInstrumentLink::kReplySize));
  }
  platform::ScopedVirtualClock clock_;
  CInstrumentLink link_;
};

TEST_F(FramingTest, FramesInBothModes) {
  const struct {
    bool checksum;
    std::string text;
    std::string line;
  } rows[] = {
      {false, "KM=R", "#KM=R\r"},
      {true, "KM=R", "#KM=R:88\r"},
      {true, "RE?", "#RE?:07\r"},  // 35 + 82 + 69 + 63 + 58 = 307
      {true, "FC=1", "#FC=1:40\r"},
      {true, "", "#:93\r"},
      // Bytes above 127 count as negative: the remainder keeps its sign.
      {true, "\xC8\xC8\xC8", "#\xC8\xC8\xC8:-75\r"},  // 35 - 3 * 56 + 58 = -75
      {true, "\x9E", "#\x9E:-5\r"},                   // 35 - 98 + 58 = -5
      {false, "\xC8", "#\xC8\r"},
  };
  for (const auto& row : rows) {
    if ((link_.ChecksumMode() != 0) != row.checksum) static_cast<void>(link_.SetChecksumMode(row.checksum));
    EXPECT_TRUE(link_.FrameCommand(row.text.c_str())) << row.text;
    EXPECT_EQ(std::string(link_.CommandLine()), row.line) << row.text;
  }
}

TEST_F(FramingTest, RefusesTextTooLongForTheCommandBuffer) {
  const struct {
    bool checksum;
    std::size_t length;
    bool framed;
  } rows[] = {{false, 93, true}, {false, 94, false}, {true, 92, true}, {true, 93, false}};
  for (const auto& row : rows) {
    if ((link_.ChecksumMode() != 0) != row.checksum) static_cast<void>(link_.SetChecksumMode(row.checksum));
    const std::string text(row.length, '\xF0');  // negative checksum: the longest framed line
    EXPECT_EQ(link_.FrameCommand(text.c_str()), row.framed) << row.length;
    EXPECT_EQ(std::strlen(link_.CommandLine()) > 0, row.framed) << row.length;
    EXPECT_LT(std::strlen(link_.CommandLine()), CInstrumentLink::kCommandSize);
  }
  EXPECT_FALSE(link_.FrameCommand(nullptr));
}

TEST_F(FramingTest, ChecksumCountsUpToTheLimitAndNeedsRoom) {
  char result[4];
  EXPECT_TRUE(CInstrumentLink::ComputeChecksum("#RE?:XYZ", 5, result, sizeof result));
  EXPECT_STREQ(result, "07");
  EXPECT_FALSE(CInstrumentLink::ComputeChecksum("#RE?:", 5, result, 2));
  EXPECT_FALSE(CInstrumentLink::ComputeChecksum(nullptr, 5, result, sizeof result));
  // A three-character negative remainder is cut to what the result holds.
  char small[3];
  EXPECT_TRUE(CInstrumentLink::ComputeChecksum("#\xC8\xC8\xC8:", 10, small, sizeof small));
  EXPECT_STREQ(small, "-7");
}

TEST_F(FramingTest, ParsesTheErrorRegister) {
  const struct {
    std::string reply;
    int result;
    std::uint32_t code;
  } rows[] = {
      {"RE=\r\n", 0, 0},
      {"!RE=0x0400\r\n", 1, 0x400},
      {"RE= 800\n", 1, 0x800},
      {"RE=FFFFFFFFFF\r\n", 1, 0xFFFFFFFFu},
      {"RE=0G\r\n", 0, 0},
      {std::string(1020, 'A') + "RE=", 1, 0},  // at the very end of the buffer
      {std::string(1024, 'R'), 0, 0},          // no terminating NUL at all
  };
  for (const auto& row : rows) {
    SetReply(row.reply);
    std::uint32_t code = 77;
    EXPECT_EQ(link_.ParseErrorReply(&code), row.result) << row.reply;
    EXPECT_EQ(code, row.code) << row.reply;
  }
  EXPECT_EQ(link_.ParseErrorReply(nullptr), RegisterError);
}

TEST_F(FramingTest, ExtractsTheValue) {
  const struct {
    bool checksum;
    std::string reply;
    int capacity;
    bool ok;
    std::string value;
  } rows[] = {
      {false, "NO VALUE\r\n", 20, false, ""},
      {true, "RI=V1.2:34\r\n", 20, true, "V1.2"},
  };
  for (const auto& row : rows) {
    if ((link_.ChecksumMode() != 0) != row.checksum) static_cast<void>(link_.SetChecksumMode(row.checksum));
    SetReply(row.reply);
    auto buffer = std::make_unique<char[]>(static_cast<std::size_t>(row.capacity));
    EXPECT_EQ(link_.ExtractValue(buffer.get(), row.capacity), row.ok) << row.reply;
    EXPECT_EQ(std::string(buffer.get()), row.value) << row.reply;
  }
  SetReply("SN=1\r\n");
  char one[1] = {'x'};
  EXPECT_FALSE(link_.ExtractValue(one, 1));
  EXPECT_EQ(one[0], '\0');
  EXPECT_FALSE(link_.ExtractValue(nullptr, 8));
}

class InstrumentReplyTest : public LineFixture {
 protected:
  CInstrumentLink link_;
};

TEST_F(InstrumentReplyTest, TheInstrumentTakesTheFramesOfBothModes) {
  // Each line is answered with its own acknowledgement: 0 when carried out, 1 for a command the
  // instrument does not know but whose frame it checked; a frame it refused would give 4.
  const struct {
    bool checksum;
    std::string text;
    std::uint32_t code;
  } rows[] = {
      {false, "KM=R", 0}, {false, "\xC8", 1},        {true, "KM=R", 0}, {true, "FA=0", 0},
      {true, "", 1},      {true, "\xC8\xC8\xC8", 1}, {true, "\x9E", 1},
  };
  for (const auto& row : rows) {
    if ((link_.ChecksumMode() != 0) != row.checksum) {
      ASSERT_TRUE(link_.SetChecksumMode(row.checksum));
    }
    std::uint32_t code = 99;
    ASSERT_EQ(link_.Query(row.text.c_str(), 0, &code), LinkOk) << row.text;
    EXPECT_EQ(code, row.code) << row.text;
  }
  EXPECT_TRUE(engine_->instrument().checksum_mode());
}

struct ErrorReplyCase {
  const char* name;
  Line line;
  bool checksum;  // the link switches to checksum framing first
  std::string command;
  std::string reply;  // as read, before the parse cuts it at its line end
  std::size_t noise;  // bytes of line noise in front of it
  int result;
  std::uint32_t code;
};

// Failure messages name the case, not its bytes.
void PrintTo(const ErrorReplyCase& row, std::ostream* out) { *out << row.name; }

class ErrorReplyTest : public LineFixture, public ::testing::WithParamInterface<ErrorReplyCase> {
 protected:
  CInstrumentLink link_;
};

TEST_P(ErrorReplyTest, ParsesWhatTheInstrumentAnswers) {
  const ErrorReplyCase& row = GetParam();
  Connect(row.line);
  if (row.checksum) {
    ASSERT_TRUE(link_.SetChecksumMode(true));
  }
  ASSERT_EQ(link_.SendCommand(row.command.c_str()), LinkOk);
  static_cast<void>(link_.ReadReply());  // the reply held is checked below
  const std::string reply = link_.Reply();
  ASSERT_EQ(reply.size(), row.noise + row.reply.size()) << reply;
  EXPECT_EQ(reply.substr(row.noise), row.reply);
  std::uint32_t code = 77;
  EXPECT_EQ(link_.ParseErrorReply(&code), row.result);
  EXPECT_EQ(code, row.code);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorReplyTest,
    ::testing::Values(
        ErrorReplyCase{"Accepted", {}, false, "KM=R", "RE=0\r\n", 0, 0, 0},
        ErrorReplyCase{"UnknownCommand", {}, false, "XX?", "RE=1\r\n", 0, 1, 1},
        ErrorReplyCase{"TwoDigitRegister", Faulty({"error-stuck=1A"}), false, "RE?", "RE=1A\r\n", 0, 1, 26},
        ErrorReplyCase{"ValueReply", {}, false, "SN?", "SN=74012345\r\n", 0, 0, 0},
        ErrorReplyCase{"NoSuchFile", {}, false, "MU=PT-999", "!RE=20\r\n", 0, 1, 0x20},
        ErrorReplyCase{"Silent", Faulty({"silent"}), false, "RE?", "", 0, 0, 0},
        // The cable is pulled after "RE=5": a value without its line end is no code.
        ErrorReplyCase{"CutBeforeLineEnd", Faulty({"error-stuck=5", "unplug-after=4"}), false, "RE?", "RE=5", 0, 1, 0},
        ErrorReplyCase{"NoiseInFront", Faulty({"garbage"}), false, "XX?", "RE=1\r\n", 3, 1, 1},
        ErrorReplyCase{"Framed", {}, true, "KM=Q", "RE=2:20\r\n", 0, 1, 2},
        // The instrument wants checksums the link does not send.
        ErrorReplyCase{"OtherFraming", linktest::LeftInChecksumMode(), false, "KM=R", "RE=4:22\r\n", 0, 1, 4}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct ValueCase {
  const char* name;
  std::string serial;
  std::string firmware;
  std::vector<std::string> faults;
  std::string command;
  int capacity;
  bool ok;
  std::string value;
};

void PrintTo(const ValueCase& row, std::ostream* out) { *out << row.name; }

class ValueReplyTest : public LineFixture, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ValueReplyTest, ExtractsWhatTheInstrumentAnswers) {
  const ValueCase& row = GetParam();
  Line line = Faulty(row.faults);
  line.config.serial = row.serial;
  line.config.firmware = row.firmware;
  Connect(line);
  CInstrumentLink link;
  ASSERT_EQ(link.SendCommand(row.command.c_str()), LinkOk);
  static_cast<void>(link.ReadReply());
  auto buffer = std::make_unique<char[]>(static_cast<std::size_t>(row.capacity));
  std::memset(buffer.get(), 'x', static_cast<std::size_t>(row.capacity));
  EXPECT_EQ(link.ExtractValue(buffer.get(), row.capacity), row.ok) << link.Reply();
  EXPECT_EQ(std::string(buffer.get()), row.value) << link.Reply();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ValueReplyTest,
    ::testing::Values(ValueCase{"Trimmed", "  12345  ", "V2.30", {}, "SN?", 20, true, "12345"},
                      ValueCase{"Empty", "", "V2.30", {}, "SN?", 20, false, ""},
                      ValueCase{"OnlySpaces", "   ", "V2.30", {}, "SN?", 20, false, ""},
                      // "SN=12345", then the cable is pulled.
                      ValueCase{"NoLineEnd", "12345", "V2.30", {"unplug-after=8"}, "SN?", 20, false, ""},
                      ValueCase{"NoEqualsSign", "12345", "V2.30", {"unplug-after=2"}, "SN?", 20, false, ""},
                      ValueCase{"WholeIdentity", "1", "V2.30", {}, "RI?", 20, true, "HVC740,V2.30"},
                      ValueCase{"DoesNotFit", "123456789", "V2.30", {}, "SN?", 5, false, ""},
                      ValueCase{"JustFits", "1234", "V2.30", {}, "SN?", 5, true, "1234"},
                      // Without checksum framing a colon is part of the value.
                      ValueCase{"ColonKeptInPlainMode", "1", "V1.2:34", {}, "RI?", 20, true, "HVC740,V1.2:34"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
