// Command framing and the two reply forms, on a link whose reply buffer the test fills.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "link/instrument_link.h"
#include "tests/unit/link/port_fixture.h"

namespace {

using linktest::PortFixture;

class FramingTest : public PortFixture {
 protected:
  void SetReply(const std::string& text) {
    std::memset(link_.ReplyBuffer(), 0, CInstrumentLink::kReplySize);
    std::memcpy(link_.ReplyBuffer(), text.data(), std::min(text.size(), CInstrumentLink::kReplySize));
  }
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
    if ((link_.ChecksumMode() != 0) != row.checksum) link_.SetChecksumMode(row.checksum);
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
    if ((link_.ChecksumMode() != 0) != row.checksum) link_.SetChecksumMode(row.checksum);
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
      {"RE=0\r\n", 0, 0},
      {"RE=1A\r\n", 1, 26},
      {"RE=\r\n", 0, 0},
      {"RE=5", 1, 0},  // no line end after the value
      {"SN=12345\r\n", 0, 0},
      {"", 0, 0},
      {"!RE=0x0400\r\n", 1, 0x400},
      {"RE= 800\n", 1, 0x800},
      {"RE=FFFFFFFFFF\r\n", 1, 0xFFFFFFFFu},
      {"RE=0G\r\n", 0, 0},
      {std::string(1020, 'A') + "RE=", 1, 0},    // at the very end of the buffer
      {std::string(1024, 'R'), 0, 0},            // no terminating NUL at all
  };
  for (const auto& row : rows) {
    SetReply(row.reply);
    std::uint32_t code = 77;
    EXPECT_EQ(link_.ParseErrorReply(&code), row.result) << row.reply;
    EXPECT_EQ(code, row.code) << row.reply;
  }
  EXPECT_EQ(link_.ParseErrorReply(nullptr), 1);
}

TEST_F(FramingTest, ExtractsTheValue) {
  const struct {
    bool checksum;
    std::string reply;
    int capacity;
    bool ok;
    std::string value;
  } rows[] = {
      {false, "SN=  12345  \r\n", 20, true, "12345"},
      {false, "SN=\r\n", 20, false, ""},
      {false, "SN=   \r\n", 20, false, ""},
      {false, "SN=12345", 20, false, ""},  // no line end
      {false, "NO VALUE\r\n", 20, false, ""},
      {false, "RI=HVC740,V2.30\r\n", 20, true, "HVC740,V2.30"},
      {false, "SN=123456789\r\n", 5, false, ""},  // does not fit
      {false, "SN=1234\r\n", 5, true, "1234"},
      {true, "RI=V1.2:34\r\n", 20, true, "V1.2"},
      {false, "RI=V1.2:34\r\n", 20, true, "V1.2:34"},
  };
  for (const auto& row : rows) {
    if ((link_.ChecksumMode() != 0) != row.checksum) link_.SetChecksumMode(row.checksum);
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

}  // namespace
