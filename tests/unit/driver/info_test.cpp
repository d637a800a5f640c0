// The information methods: identity as wide strings, the result count, erasing the memory,
// and the operations the instrument does not support.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>

#include "platform/task_memory.h"
#include "tests/support/driver_fixture.h"
#include "tests/support/directory_line.h"

namespace {

using drivertest::Driver;
using drivertest::DriverTest;

// Takes a task-allocated wide string as narrow text and frees it; "(null)" for none.
std::string Take(LPWSTR& text) {
  // A null pointer reads as "(null)", which keeps a string that was not handed out apart from an
  // empty one.
  if (text == nullptr) return "(null)";
  std::string narrow;
  // The cast keeps only the low byte of each character, so the result is faithful for ASCII text
  // such as names and serial numbers.
  for (LPCWSTR c = text; *c != 0; ++c) narrow += static_cast<char>(*c);
  CoTaskMemFree(text);
  // The pointer is taken by reference and reset, so a second Take on the same variable gives
  // "(null)" instead of freeing the memory twice.
  text = nullptr;
  return narrow;
}

// A non-null pointer that must not be dereferenced or freed. GetId has to overwrite it, with null
// or a real string; one left in place would send Take reading at address 1 instead of passing for
// "(null)".
LPWSTR Sentinel() { return reinterpret_cast<LPWSTR>(static_cast<std::uintptr_t>(0x1)); }

struct Identity {
  HRESULT result;
  tagFCISTATUS status;
  std::string manufacturer, model, serial;
};

// Calls the driver with out-values it must replace and gives back plain copies. The status starts
// at -1, so one left unwritten cannot pass for FCI_OK. Each string goes through Take, so nothing
// task-allocated is left to the caller.
Identity GetId(Driver& driver, LONG session) {
  LPWSTR manufacturer = Sentinel();
  LPWSTR model = Sentinel();
  LPWSTR serial = Sentinel();
  Identity id{};
  id.status = static_cast<tagFCISTATUS>(-1);
  id.result = driver->GetId(session, &manufacturer, &model, &serial, &id.status);
  id.manufacturer = Take(manufacturer);
  id.model = Take(model);
  id.serial = Take(serial);
  return id;
}

TEST_F(DriverTest, GetIdAsksTheInstrumentAgain) {
  Attach();
  Driver driver;
  const LONG session = driver.Open().session;
  const Identity id = GetId(driver, session);
  EXPECT_EQ(id.result, S_OK);
  EXPECT_EQ(id.status, FCI_OK);
  EXPECT_EQ(id.manufacturer, "Varek");
  EXPECT_EQ(id.model, "HVC740");
  EXPECT_EQ(id.serial, "74012345");
  // Holds because the helper has already freed all three strings; anything left would be an
  // allocation the driver kept for itself.
  EXPECT_EQ(platform::OutstandingTaskAllocations(), 0);

  const Identity wrong = GetId(driver, session + 1);
  EXPECT_EQ(wrong.status, FCI_WRONG_SESSION);
  EXPECT_EQ(wrong.manufacturer, "(null)");  // the out-strings are cleared before the check
  EXPECT_EQ(wrong.serial, "(null)");

  LPWSTR a = nullptr;
  LPWSTR b = nullptr;
  auto status = static_cast<tagFCISTATUS>(-1);
  // A missing out-pointer is reported in the status while the HRESULT stays S_OK, so a host must
  // look at both.
  EXPECT_EQ(driver->GetId(session, &a, nullptr, &b, &status), S_OK);
  EXPECT_EQ(status, FCI_FAILED);
  EXPECT_EQ(driver->GetId(session, &a, &a, &b, nullptr), S_OK);
}

TEST_F(DriverTest, GetIdOnASilentInstrument) {
  sim::InstrumentConfig config;
  config.faults.silent = true;
  Attach(config);
  Driver driver;
  ASSERT_EQ(driver.Open().status, FCI_COMM_ERROR);  // leaves the port open, no session
  Identity id{};
  // RI? with its pulses (100 + 200) and a silent reply read, then the closing pulse.
  EXPECT_EQ(Elapsed([&] { id = GetId(driver, 0); }), 100 + 200 + simline::kSilentReadLine + 100);
  // No answer is not a failure here: the status is FCI_OK and the texts say what is missing. The
  // time above has room for one silent read only, so the serial is not asked for after a silent
  // RI? and stays null.
  EXPECT_EQ(id.status, FCI_OK);
  EXPECT_EQ(id.result, S_OK);
  EXPECT_EQ(id.manufacturer, "Unknown");
  EXPECT_EQ(id.model, "Unknown");
  EXPECT_EQ(id.serial, "(null)");
}

TEST_F(DriverTest, GetIdWhenOnlyTheModelIsAnswered) {
  sim::InstrumentConfig config;
  config.faults.no_answer = {"SN?"};
  Attach(config);
  Driver driver;
  ASSERT_EQ(driver.Open().status, FCI_COMM_ERROR);
  const Identity id = GetId(driver, 0);
  EXPECT_EQ(id.status, FCI_OK);
  // The manufacturer is "Unknown" although the model was read. The serial is "Unknown" rather than
  // null, unlike on the silent instrument, because here the model was answered and the serial
  // query went without a reply.
  EXPECT_EQ(id.manufacturer, "Unknown");
  EXPECT_EQ(id.model, "HVC740");
  EXPECT_EQ(id.serial, "Unknown");
}

TEST_F(DriverTest, TestResultsCountFromAFreshDirectory) {
  Attach({}, {{"PT-101", "x"}, {"PT-101.1", "x"}, {"PT-101.2", "x"}});
  Driver driver;
  const LONG session = driver.Open().session;
  std::int32_t count = -1;
  auto status = static_cast<tagFCISTATUS>(-1);
  EXPECT_EQ(driver->GetTestResultsCount(session, &count, &status), S_OK);
  EXPECT_EQ(status, FCI_OK);
  // Results are counted by procedure, not by file: PT-101.1 and PT-101.2 both belong to PT-101, so
  // the three files give 1.
  EXPECT_EQ(count, 1);
  EXPECT_EQ(driver.object().Link().CountProcedures(), 1);

  // A fresh read clears what an upload had taken.
  driver.object().Link().MarkTaken(driver.object().Link().Directory().front().get(), 1);
  // Called only for its side effect of reading the directory again; the entry marked above must
  // come back with taken at 0.
  driver->GetTestResultsCount(session, &count, &status);
  for (const auto& entry : driver.object().Link().Directory()) EXPECT_EQ(entry->taken, 0);

  // Back to -1, so that the INT_MAX expected below can only come from the refused call.
  count = -1;
  EXPECT_EQ(driver->GetTestResultsCount(session + 1, &count, &status), S_OK);
  EXPECT_EQ(status, FCI_WRONG_SESSION);
  EXPECT_EQ(count, INT_MAX);

  EXPECT_EQ(driver->GetTestResultsCount(session, nullptr, &status), S_OK);
  EXPECT_EQ(status, FCI_FAILED);
  EXPECT_EQ(driver->GetTestResultsCount(session, &count, nullptr), S_OK);
}

TEST_F(DriverTest, TestResultsCountOfACutListingFails) {
  sim::InstrumentConfig config;
  config.faults.cut_listing = true;
  Attach(config, {{"PT-101", "x"}, {"PT-101.1", "x"}});
  Driver driver;
  const LONG session = driver.Open().session;
  std::int32_t count = -1;
  auto status = static_cast<tagFCISTATUS>(-1);
  driver->GetTestResultsCount(session, &count, &status);
  EXPECT_EQ(status, FCI_FAILED);
  // A listing that breaks off gives no partial count: the host gets INT_MAX, the same value as for
  // a wrong session.
  EXPECT_EQ(count, INT_MAX);
}

TEST_F(DriverTest, TestResultsCountOfAListingThatNeverEndsFailsWithinSeconds) {
  // One byte every 100 ms never lets the line fall silent for the 250 ms that end a transfer;
  // the two entries announced take a fraction of a second, and the read ends a few after.
  sim::InstrumentConfig config;
  config.faults.chatter_ms = 100;
  Attach(config, {{"PT-101", "x"}, {"PT-101.1", "x"}});
  Driver driver;
  const LONG session = driver.Open().session;
  std::int32_t count = -1;
  auto status = static_cast<tagFCISTATUS>(-1);
  const std::uint64_t lasts = Elapsed([&] { driver->GetTestResultsCount(session, &count, &status); });
  EXPECT_EQ(status, FCI_FAILED);
  EXPECT_EQ(count, INT_MAX);
  EXPECT_LE(lasts, 10'000u);
}

TEST_F(DriverTest, ClearMemoryErasesTheInstrument) {
  sim::Engine& engine = Attach({}, {{"PT-101", "x"}, {"PT-101.1", "x"}});
  Driver driver;
  const LONG session = driver.Open().session;
  auto status = static_cast<tagFCISTATUS>(-1);
  EXPECT_EQ(driver->ClearMemory(session + 1, &status), S_OK);
  EXPECT_EQ(status, FCI_WRONG_SESSION);
  // Read from the simulator's own store, not through the driver: the refused call has left both
  // files in place.
  EXPECT_EQ(engine.instrument().store().List().size(), 2u);

  EXPECT_EQ(driver->ClearMemory(session, &status), S_OK);
  EXPECT_EQ(status, FCI_OK);
  EXPECT_TRUE(engine.instrument().store().List().empty());
  // Without a status pointer this method returns E_FAIL, where GetId and GetTestResultsCount
  // return S_OK.
  EXPECT_EQ(driver->ClearMemory(session, nullptr), E_FAIL);

  // No session and the port closed: the check passes with 0, the erase fails.
  ASSERT_EQ(driver.Close(session), FCI_OK);
  EXPECT_EQ(driver->ClearMemory(0, &status), S_OK);
  EXPECT_EQ(status, FCI_FAILED);
}

// The session check comes before the dialog: a wrong id shows nothing and is told so, with a
// session open and without one.
TEST_F(DriverTest, PropertiesRefusesAWrongSession) {
  Attach();
  Driver driver;
  auto status = static_cast<tagFCISTATUS>(-1);
  // With no session open only 0 passes the check, so 5 is refused.
  EXPECT_EQ(driver->Properties(5, &status), S_OK);
  EXPECT_EQ(status, FCI_WRONG_SESSION);
  const LONG session = driver.Open().session;
  ASSERT_NE(session, 0);
  // The status still holds FCI_WRONG_SESSION from the first call; without this reset the next
  // check would pass even if nothing were written.
  status = static_cast<tagFCISTATUS>(-1);
  EXPECT_EQ(driver->Properties(session + 1, &status), S_OK);
  EXPECT_EQ(status, FCI_WRONG_SESSION);
  // Every id used in this test is a wrong one, since a valid id would get past the check and on to
  // the dialog.
  EXPECT_EQ(driver->Properties(session + 1, nullptr), S_OK);
}

// One unsupported operation behind a common signature. checks_session tells whether a wrong id is
// refused before the operation is, and without_status is the HRESULT expected when the status
// pointer is null.
struct UnsupportedCase {
  const char* label;
  std::function<HRESULT(ICalibratorInfo*, LONG, tagFCISTATUS*)> call;
  bool checks_session;
  HRESULT without_status;
};

const UnsupportedCase kUnsupported[] = {
    {"GetCalDates",
     [](ICalibratorInfo* info, LONG id, tagFCISTATUS* status) {
       SYSTEMTIME last{};
       SYSTEMTIME next{};
       // Recognisable years, so that a write to either date would show after the call.
       last.wYear = 1999;
       next.wYear = 2001;
       const HRESULT hr = info->GetCalDates(id, &last, &next, status);
       EXPECT_EQ(last.wYear, 1999);  // never touched
       EXPECT_EQ(next.wYear, 2001);
       return hr;
     },
     false, S_OK},
    {"SetDateAndTime",
     [](ICalibratorInfo* info, LONG id, tagFCISTATUS* status) { return info->SetDateAndTime(id, status); }, true, S_OK},
    {"SetTempStandard",
     [](ICalibratorInfo* info, LONG id, tagFCISTATUS* status) { return info->SetTempStandard(id, 2, status); }, true,
     E_FAIL},
};

TEST_F(DriverTest, OperationsTheInstrumentDoesNotSupport) {
  sim::Engine& engine = Attach();
  Driver driver;
  // First round with no session open, before Open; the second round repeats the calls with a valid
  // id and then a wrong one.
  for (const UnsupportedCase& row : kUnsupported) {
    SCOPED_TRACE(row.label);
    auto status = static_cast<tagFCISTATUS>(-1);
    EXPECT_EQ(row.call(driver.get(), 0, &status), S_OK);  // no session: 0 passes the check
    EXPECT_EQ(status, FCI_NOT_SUPPORTED);
    EXPECT_EQ(row.call(driver.get(), 0, nullptr), row.without_status);
  }
  const LONG session = driver.Open().session;
  ASSERT_NE(session, 0);
  for (const UnsupportedCase& row : kUnsupported) {
    SCOPED_TRACE(row.label);
    auto status = static_cast<tagFCISTATUS>(-1);
    EXPECT_EQ(row.call(driver.get(), session, &status), S_OK);
    EXPECT_EQ(status, FCI_NOT_SUPPORTED);
    row.call(driver.get(), session + 1, &status);
    // GetCalDates ignores the id and answers FCI_NOT_SUPPORTED even for a wrong one; the other two
    // check the session first.
    EXPECT_EQ(status, row.checks_session ? FCI_WRONG_SESSION : FCI_NOT_SUPPORTED);
  }
  // The refused operations have not taken the instrument out of remote, and the session is still
  // open.
  EXPECT_TRUE(engine.instrument().remote());
}

}  // namespace
