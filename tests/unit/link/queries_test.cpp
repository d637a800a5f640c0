// The identity, memory and battery queries against the simulated instrument, and what a
// silent or half-answering instrument leaves in the buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "link/instrument_link.h"
#include "tests/support/case_name.h"
#include "tests/support/directory_line.h"

namespace {

using testsupport::PrintTo;  // table cases print their name

using simline::kSilentReadLine;
using simline::SimLineTest;

// PulseCursor lasts 100 ms, WaitWithCursor(100) 200 ms and a reply read 400 ms.
constexpr std::uint64_t kShortQuery = 100 + 200 + 400;

// One identity the simulator is set up with and what Identify must make of it. The value in result
// is the expected status, 0 for success, and also picks the duration the test expects.
struct IdentityCase {
  const char* label;
  std::string model;
  std::string firmware;
  int result;
  const char* manufacturer;
  const char* expected_model;
  const char* version;
  const char* serial;
};

class IdentifyTest : public SimLineTest, public ::testing::WithParamInterface<IdentityCase> {};

TEST_P(IdentifyTest, FillsTheIdentity) {
  const IdentityCase& row = GetParam();
  sim::InstrumentConfig config = simline::InSession();
  config.model = row.model;
  config.firmware = row.firmware;
  config.serial = "74012345";
  Connect(config);
  CInstrumentLink link;
  CalibratorIdentity identity;
  // Filled with a letter and no NUL, so a field that Identify leaves alone cannot match an
  // expected string, not even the empty one.
  std::memset(&identity, 'x', sizeof identity);
  int result = -1;
  // Success takes two queries, model with version and then the serial number: 2 * 700 + 100 = 1500
  // ms. A failed model query ends it after 700 + 100 = 800 ms, so the time also shows that no
  // second query ran.
  EXPECT_EQ(Elapsed([&] { result = link.Identify(&identity); }),
            row.result == 0 ? 2 * kShortQuery + 100 : kShortQuery + 100);
  EXPECT_EQ(result, row.result);
  EXPECT_STREQ(identity.manufacturer, row.manufacturer);
  EXPECT_STREQ(identity.model, row.expected_model);
  EXPECT_STREQ(identity.firmware_version, row.version);
  EXPECT_STREQ(identity.serial_number, row.serial);
}

// The manufacturer follows from the model, not the version: X410-520 with the V2.30 of the Varek
// rows still gives Tormalind. Overlong values end differently: a model of 20 characters fails the
// whole call, while a version of 20 is left empty and Identify still succeeds. The longest model
// accepted here has 16 + 3 = 19 characters, plus its NUL.
INSTANTIATE_TEST_SUITE_P(
    Models, IdentifyTest,
    ::testing::Values(
        IdentityCase{"Varek740", "HVC740", "V2.30", 0, "Varek", "HVC740", "V2.30", "74012345"},
        IdentityCase{"Varek430", "HVC430", "V2.30", 0, "Varek", "HVC430", "V2.30", "74012345"},
        IdentityCase{"Tormalind", "Q520IS", "1.00", 0, "Tormalind", "Q520IS", "1.00", "74012345"},
        IdentityCase{"BothFamiliesTormalindWins", "X410-520", "V2.30", 0, "Tormalind", "X410-520", "V2.30", "74012345"},
        IdentityCase{"OtherMaker", "XY100", "V3.00", 0, "Unknown", "XY100", "V3.00", "74012345"},
        IdentityCase{"VersionUntrimmed", "HVC740", " V2.30 ", 0, "Varek", "HVC740", " V2.30 ", "74012345"},
        IdentityCase{"Model19", std::string(16, 'M') + "740", "V2.30", 0, "Varek", "MMMMMMMMMMMMMMMM740", "V2.30",
                     "74012345"},
        // A model of 20 characters does not fit: the query fails before the serial number.
        IdentityCase{"Model20", std::string(17, 'M') + "740", "V2.30", 2, "Unknown", "", "Unknown", ""},
        IdentityCase{"VersionTooLongLeftEmpty", "HVC740", std::string(20, '2'), 0, "Varek", "HVC740", "", "74012345"},
        IdentityCase{"EmptyVersion", "HVC740", "", 0, "Varek", "HVC740", "", "74012345"}),
    [](const ::testing::TestParamInfo<IdentityCase>& row) { return std::string(row.param.label); });

TEST_F(SimLineTest, IdentifyWithoutIdentityIsRefused) {
  Connect();
  CInstrumentLink link;
  // A missing output gives LinkFailed although the line is connected, which keeps a caller's
  // mistake apart from LinkCommError.
  EXPECT_EQ(link.Identify(nullptr), LinkFailed);
}

TEST_F(SimLineTest, SilentInstrumentLeavesUnknownEverywhere) {
  sim::InstrumentConfig config = simline::InSession();
  config.faults.silent = true;
  Connect(config);
  CInstrumentLink link;

  char serial[20];
  std::memset(serial, 'x', sizeof serial);
  // No reply and no line end: the read gives up after its retries, Query reports failure.
  EXPECT_EQ(Elapsed([&] { EXPECT_FALSE(link.QuerySerialNumber(serial, sizeof serial)); }), 100 + 200 + kSilentReadLine);
  EXPECT_STREQ(serial, "Unknown");

  char model[20];
  char version[20];
  EXPECT_FALSE(link.QueryModelAndVersion(model, sizeof model, version, sizeof version));
  EXPECT_STREQ(model, "Unknown");
  EXPECT_STREQ(version, "Unknown");

  CalibratorIdentity identity;
  std::memset(&identity, 'x', sizeof identity);
  EXPECT_EQ(link.Identify(&identity), LinkCommError);
  EXPECT_STREQ(identity.manufacturer, "Unknown");
  EXPECT_STREQ(identity.model, "Unknown");
  // Identify stops at the failed model query, so the serial number is not asked for and stays
  // empty; "Unknown" would mean that its own query ran and failed.
  EXPECT_STREQ(identity.serial_number, "");

  char battery[8];
  EXPECT_FALSE(link.QueryBattery(battery, sizeof battery));
  EXPECT_STREQ(battery, "Unknown");
  char memory[4];
  EXPECT_FALSE(link.QueryMemoryUsed(memory, sizeof memory));
  EXPECT_STREQ(memory, "Unk");  // "Unknown", cut to the buffer
}

TEST_F(SimLineTest, AnswersModelButNotSerialNumber) {
  sim::InstrumentConfig config = simline::InSession();
  // Only SN? goes unanswered. RI? still gets its reply, so Identify fails halfway, with the model
  // and version already filled in.
  config.faults.no_answer = {"SN?"};
  Connect(config);
  CInstrumentLink link;
  CalibratorIdentity identity;
  EXPECT_EQ(link.Identify(&identity), LinkCommError);
  EXPECT_STREQ(identity.manufacturer, "Unknown");  // the model is never looked at
  EXPECT_STREQ(identity.model, "HVC740");
  EXPECT_STREQ(identity.firmware_version, "V2.30");
  EXPECT_STREQ(identity.serial_number, "Unknown");
}

TEST_F(SimLineTest, ValueQueriesReadTheirKeys) {
  sim::InstrumentConfig config = simline::InSession();
  config.battery = "7.21";
  Connect(config);
  CInstrumentLink link;
  char text[20];
  EXPECT_EQ(Elapsed([&] { EXPECT_TRUE(link.QueryBattery(text, sizeof text)); }), kShortQuery);
  EXPECT_STREQ(text, "7.21");
  // MS? waits 1000 ms, which lasts 1300 with the cursor pulses.
  EXPECT_EQ(Elapsed([&] { EXPECT_TRUE(link.QueryMemoryUsed(text, sizeof text)); }), 100 + 1300 + 400);
  EXPECT_STREQ(text, "0.0");
  EXPECT_TRUE(link.QuerySerialNumber(text, sizeof text));
  EXPECT_STREQ(text, "74012345");
  // A null buffer is refused even when the capacity given with it is positive.
  EXPECT_FALSE(link.QuerySerialNumber(nullptr, 20));
}

TEST_F(SimLineTest, ChecksumModeCutsTheInstrumentsChecksumOff) {
  Connect();
  CInstrumentLink link;
  ASSERT_TRUE(link.SetChecksumMode(true));
  // Checked on the instrument as well, because replies in plain framing carry no checksum and the
  // comparisons below would then pass without anything being cut.
  ASSERT_TRUE(engine_->instrument().checksum_mode());
  CalibratorIdentity identity;
  ASSERT_EQ(link.Identify(&identity), LinkOk);
  EXPECT_STREQ(identity.model, "HVC740");
  // The version ends the RI? value, directly in front of the colon and checksum, so a checksum
  // left on would show here.
  EXPECT_STREQ(identity.firmware_version, "V2.30");
  EXPECT_STREQ(identity.serial_number, "74012345");
}

// Replies the simulator does not give: written out, answered at once.
TEST_F(SimLineTest, RepliesOfOtherShapes) {
  // The keys are whole command lines as the link writes them in plain framing, from the # to the
  // carriage return.
  ConnectPeer(std::make_shared<simline::FixedReplies>(std::map<std::string, std::string>{
      {"#RI?\r", "RI=HVC740\r\n"},  // no comma
      {"#SN?\r", "RE=1\r\n"},       // an error instead of the value
      {"#RB?\r", "SN=12\r\n"},      // another key
  }));
  CInstrumentLink link;
  char model[20];
  char version[20];
  // True means that a reply with a value came, not that it could be split: without a comma both
  // texts end as "Unknown".
  EXPECT_TRUE(link.QueryModelAndVersion(model, sizeof model, version, sizeof version));
  EXPECT_STREQ(model, "Unknown");
  EXPECT_STREQ(version, "Unknown");
  char text[20];
  // "RE=1" has the equals sign and line end of a good value, so only its key gives it away;
  // without that check the serial number would read "1".
  EXPECT_FALSE(link.QuerySerialNumber(text, sizeof text));
  EXPECT_STREQ(text, "Unknown");
  EXPECT_FALSE(link.QueryBattery(text, sizeof text));
  EXPECT_STREQ(text, "Unknown");
}

}  // namespace
