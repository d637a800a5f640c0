// Open and Close: what a session opening accepts and refuses, its waits, the shared port and
// the instrument's mode afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "driver/session_id.h"
#include "tests/support/case_name.h"
#include "tests/support/driver_fixture.h"
#include "tests/support/directory_line.h"

namespace {

using testsupport::PrintTo;  // table cases print their name

using drivertest::Driver;
using drivertest::DriverTest;

// The waits of a healthy opening: the probe (WaitWithCursor 1000 and a read), the FA line
// (WaitWithCursor 100 and an error-register read), checksum mode off (an error-register read,
// WaitWithCursor 100 and a read), then RI? and SN? (a pulse, WaitWithCursor 100 and a read
// each) and the closing pulse of the identification.
constexpr std::uint64_t kErrorStatus = 250 + 400;
// The terms add up to 1700 + 850 + 1250 + 1400 + 100 = 5300. WaitWithCursor costs more than its
// argument here: 1000 counts as 1300 and 100 as 200, with each read adding 400.
constexpr std::uint64_t kHealthyOpen =
    (1300 + 400) + (200 + kErrorStatus) + (kErrorStatus + 200 + 400) + 2 * (100 + 200 + 400) + 100;

// The elapsed time is compared for equality, so one wait more or less anywhere in the opening
// fails this test even when the status is right. Change kHealthyOpen together with the sequence it
// spells out.
TEST_F(DriverTest, OpenOnAHealthyInstrument) {
  sim::Engine& engine = Attach();
  Driver driver;
  Driver::Opened opened{};
  EXPECT_EQ(Elapsed([&] { opened = driver.Open(); }), kHealthyOpen);
  EXPECT_EQ(opened.status, FCI_OK);
  // Ids run from 1 to 32768, the range SessionIdTest checks, which leaves 0 free to mean that
  // there is no session.
  EXPECT_GE(opened.session, 1);
  EXPECT_LE(opened.session, 32768);
  EXPECT_EQ(opened.capabilities, 1009);
  EXPECT_EQ(driver.object().SessionId(), opened.session);
  EXPECT_TRUE(engine.instrument().remote());
  EXPECT_TRUE(TheSerialPort().IsOpen());
  EXPECT_STREQ(driver.object().Translator()->InstrumentModel(), "HVC740");

  // Read after the opening because it is Open that loads the settings.
  const DriverSettings& settings = TheDriverSettings();
  EXPECT_EQ(settings.BaudRate, 9600);
  EXPECT_EQ(settings.DataBits, 8);
  EXPECT_EQ(settings.StopBits, 1);
  EXPECT_STREQ(settings.Parity, "NONE");
  EXPECT_STREQ(settings.Handshake, "NONE");
  EXPECT_EQ(settings.PctMemUsable, 50u);
  EXPECT_STREQ(settings.DriverVersion, "1, 3, 12, 0");
  EXPECT_EQ(settings.Retries, 3);
}

// One instrument and what opening it must give. The session and the mode are separate columns
// because they can differ: a revision error hands out a session but leaves the instrument in local
// mode.
struct OpenCase {
  const char* label;
  std::string model;
  std::string firmware;
  std::string fault;  // as hvcsim's --fault takes it, empty for none
  tagFCISTATUS status;
  bool session;
  bool remote_after;
};

class OpenOutcomeTest : public DriverTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenOutcomeTest, StatusSessionAndMode) {
  const OpenCase& row = GetParam();
  sim::InstrumentConfig config;
  config.model = row.model;
  config.firmware = row.firmware;
  std::string error;
  if (!row.fault.empty()) {
    // A fault text that cannot be parsed ends the case here; going on would test an instrument
    // without the intended fault.
    ASSERT_TRUE(config.faults.Add(row.fault, error)) << error;
  }
  sim::Engine& engine = Attach(config);
  Driver driver;
  const Driver::Opened opened = driver.Open();
  EXPECT_EQ(opened.status, row.status);
  // The capabilities are the same for every row, failed openings included, so a host cannot tell
  // success from them.
  EXPECT_EQ(opened.capabilities, 1009);
  EXPECT_EQ(opened.session != 0, row.session);
  // The object must hold the id it reported, and that includes 0 when the opening gave no session.
  EXPECT_EQ(driver.object().SessionId(), opened.session);
  EXPECT_EQ(engine.instrument().remote(), row.remote_after);
  EXPECT_TRUE(TheSerialPort().IsOpen());  // left open whatever happened
}

// The firmware rows fit a comparison number by number, not as text: V2.10 passes because 10 is
// above 2, while V2.1.9 fails on its second number and V2.02.04 on its third. The two XY100 rows
// fix the order of the checks: old firmware gives the revision error even for a model that is not
// accepted, so the revision is judged before the model. A model name may have 19 characters; the
// 20th turns the opening into a communication error.
INSTANTIATE_TEST_SUITE_P(
    Instruments, OpenOutcomeTest,
    ::testing::Values(OpenCase{"Hvc740", "HVC740", "V2.30", "", FCI_OK, true, true},
                      OpenCase{"Hvc410", "HVC410", "V2.2.5", "", FCI_OK, true, true},
                      OpenCase{"Q520", "Q520IS", "V3.00", "", FCI_OK, true, true},
                      OpenCase{"Hvc390OfNoMaker", "HVC390", "V2.30", "", FCI_OK, true, true},
                      OpenCase{"TwoDigitSecondNumber", "HVC740", "V2.10", "", FCI_OK, true, true},
                      OpenCase{"ThirdNumberTooLow", "HVC740", "V2.02.04", "", FCI_REVISION_ERROR, true, false},
                      OpenCase{"SecondNumberTooLow", "HVC740", "V2.1.9", "", FCI_REVISION_ERROR, true, false},
                      OpenCase{"UnacceptedModelNewFirmware", "XY100", "V3.00", "", FCI_COMM_ERROR, false, false},
                      OpenCase{"UnacceptedModelOldFirmware", "XY100", "V1.00", "", FCI_REVISION_ERROR, true, false},
                      OpenCase{"Model19Characters", "HVC740-ABCDEFGHIJKL", "V2.30", "", FCI_OK, true, true},
                      OpenCase{"Model20Characters", "HVC740-ABCDEFGHIJKLM", "V2.30", "", FCI_COMM_ERROR, false, false},
                      OpenCase{"Silent", "HVC740", "V2.30", "silent", FCI_COMM_ERROR, false, false},
                      OpenCase{"NoSerialNumber", "HVC740", "V2.30", "no-answer=SN?", FCI_COMM_ERROR, false, false}),
    [](const ::testing::TestParamInfo<OpenCase>& row) { return std::string(row.param.label); });

TEST_F(DriverTest, OpenRefusesWhenChecksumModeCannotBeSwitchedOff) {
  // Fixed replies stand in for the simulator: the register read reports no error, but the command
  // that switches checksum mode off is answered with RE=2. That must end the opening without a
  // session.
  platform::AttachLoopPeer("COM1", std::make_shared<simline::FixedReplies>(std::map<std::string, std::string>{
                                       {"#RE?\r", "RE=0\r\n"}, {"#FC=0\r", "RE=2\r\n"}}));
  Driver driver;
  EXPECT_EQ(driver.Open().status, FCI_COMM_ERROR);
  EXPECT_EQ(driver.object().SessionId(), 0);
}

// Three stages are told apart: without a status pointer nothing happens, with another pointer
// missing only the status is written, and with a bad port number the call gets as far as loading
// the settings and reporting capabilities.
TEST_F(DriverTest, OpenChecksItsArgumentsFirst) {
  Attach();
  Driver driver;
  // The return value is S_OK even for a call that does nothing; failures are reported through the
  // status alone.
  EXPECT_EQ(driver->Open(1, nullptr, nullptr, nullptr), S_OK);
  EXPECT_FALSE(TheSerialPort().IsOpen());

  LONG capabilities = -1;
  // Starts at a value that none of the expected statuses has, so a status left unwritten would
  // show.
  auto status = static_cast<tagFCISTATUS>(-1);
  EXPECT_EQ(driver->Open(1, nullptr, &capabilities, &status), S_OK);
  EXPECT_EQ(status, FCI_FAILED);
  EXPECT_EQ(capabilities, -1);  // nothing changed

  // Zero and a negative number both lie below the first port, COM1. Unlike the missing pointer
  // above, they still fill in the capabilities.
  for (const std::int32_t port : {0, -3}) {
    const Driver::Opened opened = driver.Open(port);
    EXPECT_EQ(opened.status, FCI_COMM_ERROR);
    EXPECT_EQ(opened.session, 0);
    EXPECT_EQ(opened.capabilities, 1009);
    EXPECT_FALSE(TheSerialPort().IsOpen());
  }
  // The settings were loaded all the same: the key now holds the defaults.
  EXPECT_EQ(TheDriverSettings().Retries, 3);
  EXPECT_EQ(TheDriverSettings().RetryTimeoutMs, 1000u);
}

TEST_F(DriverTest, SecondOpenOnTheSameObjectIsRefused) {
  Attach();
  Driver driver;
  const LONG session = driver.Open().session;
  ASSERT_NE(session, 0);
  const Driver::Opened again = driver.Open();
  EXPECT_EQ(again.status, FCI_ALREADY_OPEN);
  EXPECT_EQ(again.session, 0);
  // A refusal for an open session reports 0 here, not the 1009 that a failed opening gives.
  EXPECT_EQ(again.capabilities, 0);
  // The refused call must not disturb the running session, whose id the host still needs for
  // Close.
  EXPECT_EQ(driver.object().SessionId(), session);
}

TEST_F(DriverTest, CloseWithTheRightIdEndsTheSession) {
  sim::Engine& engine = Attach();
  Driver driver;
  const LONG session = driver.Open().session;
  ASSERT_TRUE(engine.instrument().remote());

  // A wrong id must change nothing at all: the session, the port and the remote mode are each
  // checked before the right id is tried.
  EXPECT_EQ(driver.Close(session + 1), FCI_WRONG_SESSION);
  EXPECT_EQ(driver.object().SessionId(), session);
  EXPECT_TRUE(TheSerialPort().IsOpen());
  EXPECT_TRUE(engine.instrument().remote());

  EXPECT_EQ(driver.Close(session), FCI_OK);
  EXPECT_EQ(driver.object().SessionId(), 0);
  // The instrument has to be sent back to local mode while the port is still open, since
  // afterwards no command can reach it.
  EXPECT_FALSE(engine.instrument().remote());
  EXPECT_FALSE(TheSerialPort().IsOpen());
  EXPECT_EQ(driver->Close(session, nullptr), S_OK);
}

TEST_F(DriverTest, FailedOpenLeavesThePortForCloseWithAnyId) {
  sim::InstrumentConfig config;
  config.faults.silent = true;
  Attach(config);
  Driver driver;
  EXPECT_EQ(driver.Open().status, FCI_COMM_ERROR);
  EXPECT_TRUE(TheSerialPort().IsOpen());
  // The object has no session after the failed opening, so there is no id to compare and an
  // arbitrary one is accepted. Without this a host could not give the port back.
  EXPECT_EQ(driver.Close(12345), FCI_OK);
  EXPECT_FALSE(TheSerialPort().IsOpen());
}

TEST_F(DriverTest, ObjectsShareThePortAndAnyCloseClosesIt) {
  sim::Engine& engine = Attach();
  Driver first;
  Driver second;
  const LONG first_session = first.Open().session;
  const Driver::Opened opened = second.Open();
  EXPECT_EQ(opened.status, FCI_OK);  // the open port is reused
  ASSERT_NE(first_session, 0);

  Driver bystander;
  EXPECT_EQ(bystander.Close(0), FCI_OK);  // no session of its own, and still closes the port
  EXPECT_FALSE(TheSerialPort().IsOpen());
  // Closing the port from another object does not clear this object's session, so its id is still
  // the right one for the call below.
  EXPECT_EQ(first.object().SessionId(), first_session);

  std::int32_t count = 0;
  auto status = static_cast<tagFCISTATUS>(-1);
  first->GetTestResultsCount(first_session, &count, &status);
  // The id matches but the port is gone, hence FCI_FAILED and not FCI_WRONG_SESSION.
  EXPECT_EQ(status, FCI_FAILED);
  EXPECT_TRUE(engine.instrument().remote());  // nobody could tell it otherwise
}

TEST_F(DriverTest, ReleasingAnObjectReturnsTheInstrumentToLocalMode) {
  sim::Engine& engine = Attach();
  Driver driver;
  ASSERT_EQ(driver.Open().status, FCI_OK);
  ASSERT_TRUE(engine.instrument().remote());
  // The session is still open at this point. Nobody calls Close, so the release itself has to take
  // the instrument out of remote mode.
  driver.Release();
  EXPECT_FALSE(engine.instrument().remote());
  EXPECT_TRUE(TheSerialPort().IsOpen());  // destruction does not close the port
}

TEST_F(DriverTest, SuccessiveSessionsGetFreshIds) {
  Attach();
  Driver driver;
  std::set<LONG> ids;
  for (int round = 0; round < 5; ++round) {
    const Driver::Opened opened = driver.Open();
    ASSERT_EQ(opened.status, FCI_OK);
    ids.insert(opened.session);
    ASSERT_EQ(driver.Close(opened.session), FCI_OK);
    // Ids are derived from a count of seconds, so the clock is moved on before the next opening.
    clock_.clock().advance(1000);
  }
  // A set keeps a repeated id once, so five entries after five rounds mean that none came twice.
  EXPECT_EQ(ids.size(), 5u);
}

TEST(SessionIdTest, RunsFromOneTo32768) {
  // Starts above the highest id, 32768, so that the first id already lowers it.
  std::int32_t lowest = 1 << 20;
  std::int32_t highest = 0;
  std::set<std::int32_t> seen;
  // 200,000 consecutive seconds are about six for each of the 32768 ids, enough for a full run
  // through the range to show.
  for (std::uint64_t seconds = 1'700'000'000; seconds < 1'700'000'000 + 200'000; ++seconds) {
    const std::int32_t id = NextSessionId(seconds);
    lowest = std::min(lowest, id);
    highest = std::max(highest, id);
    seen.insert(id);
  }
  EXPECT_EQ(lowest, 1);
  EXPECT_EQ(highest, 32768);
  // Together with the two bounds this proves there are no gaps: 32768 different values between 1
  // and 32768 must be all of them.
  EXPECT_EQ(seen.size(), 32768u);
}

}  // namespace
