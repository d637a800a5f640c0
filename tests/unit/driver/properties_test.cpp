// Properties and DriverProperties: the two dialogs run through the driver object on the
// headless backend, against the simulated instrument and a hive of their own.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fci/fci.h"
#include "platform/dialog_headless.h"
#include "resources/dialog_ids.h"
#include "resources/module_resources.h"
#include "settings/driver_settings.h"
#include "tests/support/case_name.h"
#include "tests/support/driver_fixture.h"
#include "tests/support/headless_dialogs.h"

namespace {

using drivertest::Driver;
using platform::KeyCode;
using platform::WindowHandle;
using testsupport::PrintTo;
namespace headless = platform::headless;
namespace cdlg = res::calibrator_dlg;
namespace ddlg = res::driver_dlg;

constexpr char kRangeMessage[] = "Entry out of range.\nValue reset to nearest valid value.";

class PropertiesTest : public drivertest::DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    TheDriverSettings() = DriverSettings{};
  }

  // What the hive holds, read as a session opening would.
  static DriverSettings Stored() {
    DriverSettings stored{};
    LoadSettings(CLSID_Varek740, SettingsTable, SettingsTableRows, &stored);
    return stored;
  }

  // The progress texts the wait dialog showed, in order, with the clock at each.
  static std::vector<headless::TextRecord> WaitTexts() {
    std::vector<headless::TextRecord> texts;
    for (const headless::TextRecord& change : headless::TextChanges())
      if (change.template_id == res::kWaitDialog && change.control_id == res::wait_dlg::kText) texts.push_back(change);
    return texts;
  }

  testsupport::ScopedHeadlessDialogs headless_;
};

// Puts `text` into an edit as a user would: focus moved there (selecting all of it), then typed.
void Enter(WindowHandle dialog, int id, const std::string& text) {
  platform::SendToWindow(dialog, platform::msg::NextDlgCtl,
                         reinterpret_cast<platform::WParam>(platform::ControlOf(dialog, id)), 1);
  if (text.empty())
    headless::Type(dialog, "\b");
  else
    headless::Type(dialog, text);
}

struct OkCase {
  const char* label;
  const char* retries;
  const char* timeout;
  unsigned kept_retries;
  unsigned kept_timeout;
  int focus;  // 0: accepted, the dialog closed
};

// The record starts as loaded from a fresh hive: 3 retries, 1000 ms.
const OkCase kOkCases[] = {
    {"2 retries become 3", "2", "1000", 3, 1000, ddlg::kRetries},
    {"11 retries become 10", "11", "1000", 10, 1000, ddlg::kRetries},
    {"99 ms become 100", "5", "99", 5, 100, ddlg::kRetryTimeout},
    {"5001 ms become 5000", "5", "5001", 5, 5000, ddlg::kRetryTimeout},
    {"no retry count gives 10 and the timeout is not read", "", "4000", 10, 1000, ddlg::kRetries},
    {"no timeout gives 5000", "5", "", 5, 5000, ddlg::kRetryTimeout},
    {"300 retries fail the conversion and give 10", "300", "1000", 10, 1000, ddlg::kRetries},
    {"both out of range: the focus ends on the timeout", "2", "99", 3, 100, ddlg::kRetryTimeout},
    {"the lower bounds are accepted", "3", "100", 3, 100, 0},
    {"the upper bounds are accepted", "10", "5000", 10, 5000, 0},
};

class DriverPropertiesOkTest : public PropertiesTest, public ::testing::WithParamInterface<OkCase> {};

TEST_P(DriverPropertiesOkTest, ChecksTheRangesOnOk) {
  const OkCase& c = GetParam();
  LoadDriverSettings();  // a fresh hive: the defaults, now stored
  Driver driver;
  auto status = static_cast<tagFCISTATUS>(-1);
  tagFCISTATUS status_while_open = static_cast<tagFCISTATUS>(-1);
  std::vector<headless::MessageBoxRecord> boxes;
  int focus = -1;
  std::string retries_shown, timeout_shown;
  headless::QueueStep([&](WindowHandle dialog) {
    status_while_open = status;
    Enter(dialog, ddlg::kRetries, c.retries);
    Enter(dialog, ddlg::kRetryTimeout, c.timeout);
    headless::Press(dialog, KeyCode::Tab);  // on to OK, so that the focus must be moved to a field
    ASSERT_EQ(headless::FocusedId(dialog), ddlg::kOk);
    headless::Press(dialog, KeyCode::Enter);
    boxes = headless::MessageBoxes();
  });
  if (c.focus != 0) {
    headless::QueueStep([&](WindowHandle dialog) {
      focus = headless::FocusedId(dialog);
      retries_shown = headless::Text(dialog, ddlg::kRetries);
      timeout_shown = headless::Text(dialog, ddlg::kRetryTimeout);
      headless::Press(dialog, KeyCode::Escape);
    });
  }
  EXPECT_EQ(driver->DriverProperties(&status), S_OK);
  EXPECT_EQ(status, FCI_OK);
  EXPECT_EQ(status_while_open, FCI_OK);  // set before the dialog opened
  EXPECT_EQ(headless::UnscriptedEnds(), 0);

  EXPECT_EQ(TheDriverSettings().Retries, c.kept_retries);
  EXPECT_EQ(TheDriverSettings().RetryTimeoutMs, c.kept_timeout);
  const DriverSettings stored = Stored();
  if (c.focus == 0) {
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(stored.Retries, c.kept_retries);
    EXPECT_EQ(stored.RetryTimeoutMs, c.kept_timeout);
    EXPECT_EQ(stored.PctMemUsable, 50u);
  } else {
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kRangeMessage);
    EXPECT_EQ(boxes[0].caption, " ");
    EXPECT_EQ(boxes[0].flags, platform::kBoxOk | platform::kBoxIconExclamation);
    EXPECT_EQ(boxes[0].owner_template, res::kDriverPropertiesDialog);
    EXPECT_EQ(focus, c.focus);
    // The dialog shows the record as it now is.
    EXPECT_EQ(retries_shown, std::to_string(c.kept_retries));
    EXPECT_EQ(timeout_shown, std::to_string(c.kept_timeout));
    // Cancelled after the rejected OK: the reset values stay in memory, the hive keeps its own.
    EXPECT_EQ(stored.Retries, 3);
    EXPECT_EQ(stored.RetryTimeoutMs, 1000u);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DriverPropertiesOkTest, ::testing::ValuesIn(kOkCases));

// Run before any session in the process, as `fci driver-properties` does (and as a host may
// call DriverProperties): the dialog shows the stored settings and the line values a session
// would show, and OK keeps what is stored, the usable-memory share it does not show included,
// instead of resetting the record's unread zeros to 3 and 100 ms.
TEST_F(PropertiesTest, DriverPropertiesBeforeAnyLoadShowsAndKeepsTheStoredSettings) {
  LoadDriverSettings();
  TheDriverSettings().Retries = 5;
  TheDriverSettings().RetryTimeoutMs = 2000;
  TheDriverSettings().PctMemUsable = 80;
  SaveDriverSettings();
  TheDriverSettings() = DriverSettings{};  // a fresh process

  Driver driver;
  std::vector<std::string> shown;
  headless::QueueStep([&](WindowHandle dialog) {
    for (int id : {ddlg::kDriverVersion, ddlg::kBaudRate, ddlg::kDataBits, ddlg::kStopBits, ddlg::kParity,
                   ddlg::kHandshake, ddlg::kRetries, ddlg::kRetryTimeout})
      shown.push_back(headless::Text(dialog, id));
    headless::Press(dialog, KeyCode::Enter);
  });
  auto status = static_cast<tagFCISTATUS>(-1);
  driver->DriverProperties(&status);
  EXPECT_EQ(status, FCI_OK);
  EXPECT_EQ(headless::UnscriptedEnds(), 0);  // OK closed the dialog
  EXPECT_EQ(shown, (std::vector<std::string>{"1, 3, 12, 0", "9600", "8", "1", "NONE", "NONE", "5", "2000"}));
  EXPECT_TRUE(headless::MessageBoxes().empty());
  const DriverSettings stored = Stored();
  EXPECT_EQ(stored.Retries, 5);
  EXPECT_EQ(stored.RetryTimeoutMs, 2000u);
  EXPECT_EQ(stored.PctMemUsable, 80u);
}

// The two values typed are saved, and the stored usable-memory share is not overwritten by
// the record's unread 0 (which a later reload would turn into "memory full" for every
// download).
TEST_F(PropertiesTest, DriverPropertiesBeforeAnyLoadKeepsTheStoredMemoryShare) {
  LoadDriverSettings();
  TheDriverSettings().PctMemUsable = 80;
  SaveDriverSettings();
  TheDriverSettings() = DriverSettings{};  // a fresh process

  Driver driver;
  headless::QueueStep([&](WindowHandle dialog) {
    Enter(dialog, ddlg::kRetries, "5");
    Enter(dialog, ddlg::kRetryTimeout, "2000");
    headless::Press(dialog, KeyCode::Enter);
  });
  auto status = static_cast<tagFCISTATUS>(-1);
  driver->DriverProperties(&status);
  EXPECT_EQ(status, FCI_OK);
  EXPECT_EQ(headless::UnscriptedEnds(), 0);
  EXPECT_TRUE(headless::MessageBoxes().empty());
  const DriverSettings stored = Stored();
  EXPECT_EQ(stored.Retries, 5);
  EXPECT_EQ(stored.RetryTimeoutMs, 2000u);
  EXPECT_EQ(stored.PctMemUsable, 80u);
}

TEST_F(PropertiesTest, DriverPropertiesWithoutAStatusShowsNothing) {
  Driver driver;
  EXPECT_EQ(driver->DriverProperties(nullptr), S_OK);
  EXPECT_EQ(driver->Properties(0, nullptr), S_OK);
  EXPECT_EQ(headless::UnscriptedEnds(), 0);
  EXPECT_TRUE(headless::TextChanges().empty());
}

TEST_F(PropertiesTest, HelpOfBothDialogs) {
  Attach();
  Driver driver;
  const LONG session = driver.Open().session;
  headless::QueueStep([](WindowHandle dialog) {
    headless::Press(dialog, KeyCode::Help);
    headless::Type(dialog, "h");  // the Help button, by its mnemonic
    headless::Type(dialog, "d");  // Driver Properties
  });
  headless::QueueStep([](WindowHandle dialog) {
    EXPECT_EQ(platform::TemplateIdOf(dialog), res::kDriverPropertiesDialog);
    EXPECT_EQ(platform::TemplateIdOf(platform::ParentOf(dialog)), res::kCalibratorPropertiesDialog);
    headless::Press(dialog, KeyCode::Help);
    headless::Type(dialog, "h");
    headless::Press(dialog, KeyCode::Escape);
  });
  std::string model_after;
  headless::QueueStep([&](WindowHandle dialog) {
    model_after = headless::Text(dialog, cdlg::kModel);
    headless::Press(dialog, KeyCode::Enter);
  });
  auto status = static_cast<tagFCISTATUS>(-1);
  driver->Properties(session, &status);
  EXPECT_EQ(status, FCI_OK);
  EXPECT_EQ(model_after, "HVC740");  // back to the unchanged summary

  const std::vector<headless::HelpRecord> help = headless::HelpCalls();
  ASSERT_EQ(help.size(), 4u);
  const std::string path = help[0].path;
  EXPECT_TRUE(path.ends_with("/HVC740.hlp")) << path;
  const struct {
    unsigned dialog;
    unsigned command;
    std::uintptr_t data;
  } expected[] = {
      {res::kCalibratorPropertiesDialog, platform::kHelpFinder, 0},
      {res::kCalibratorPropertiesDialog, platform::kHelpContext, 23},
      {res::kDriverPropertiesDialog, platform::kHelpFinder, 0},
      {res::kDriverPropertiesDialog, platform::kHelpContext, 24},
  };
  for (std::size_t i = 0; i < help.size(); ++i) {
    EXPECT_EQ(help[i].template_id, expected[i].dialog) << i;
    EXPECT_EQ(help[i].path, path) << i;
    EXPECT_EQ(help[i].command, expected[i].command) << i;
    EXPECT_EQ(help[i].data, expected[i].data) << i;
  }
}

// Each summary field, in the order of the binding table.
std::vector<std::string> Summary(WindowHandle dialog) {
  std::vector<std::string> shown;
  for (int id : {cdlg::kModel, cdlg::kFirmwareVersion, cdlg::kSerialNumber, cdlg::kMemoryUsed, cdlg::kProcedureCount,
                 cdlg::kResultCount, cdlg::kBatteryVoltage})
    shown.push_back(headless::Text(dialog, id));
  return shown;
}

struct GatherCase {
  const char* label;
  bool listing_fails;
  std::vector<unsigned> texts;
  std::vector<std::string> summary;
};

const GatherCase kGatherCases[] = {
    {"every query answered",
     false,
     {102, 101, 105, 103, 104, 106},
     {"HVC740", "V2.30", "74012345", "0.1", "2", "1", "7.21"}},
    {"the listing fails: no counting",
     true,
     {102, 101, 105, 106},
     {"HVC740", "V2.30", "74012345", "0.1", "0", "0", "7.21"}},
};

class GatherTest : public PropertiesTest, public ::testing::WithParamInterface<GatherCase> {};

TEST_P(GatherTest, WaitTextsInOrderThenTheSummary) {
  const GatherCase& c = GetParam();
  sim::InstrumentConfig config;
  if (c.listing_fails) config.faults.no_answer = {"ML?"};
  Attach(config, {{"PT-101", "x"}, {"PT-102", "x"}, {"PT-101.1", "x"}, {"PT-101.2", "x"}});
  Driver driver;
  const LONG session = driver.Open().session;
  std::vector<std::string> summary;
  unsigned active = 0;
  headless::QueueStep([&](WindowHandle dialog) {
    summary = Summary(dialog);
    active = platform::TemplateIdOf(platform::ActiveWindow());  // the wait dialog is gone
    headless::Press(dialog, KeyCode::Enter);
  });
  auto status = static_cast<tagFCISTATUS>(-1);
  driver->Properties(session, &status);
  EXPECT_EQ(status, FCI_OK);
  EXPECT_EQ(active, res::kCalibratorPropertiesDialog);
  EXPECT_EQ(summary, c.summary);

  const std::vector<headless::TextRecord> waits = WaitTexts();
  std::vector<unsigned> ids;
  char text[128];
  for (const headless::TextRecord& wait : waits) {
    for (unsigned id = 101; id <= 106; ++id) {
      res::LoadModuleString(id, text, sizeof text);
      if (wait.text == text) ids.push_back(id);
    }
  }
  EXPECT_EQ(ids, c.texts);
  ASSERT_GE(waits.size(), 2u);
  EXPECT_GE(waits[1].at_ms - waits[0].at_ms, 1000u);  // "Reading calibrator memory..." for a second first
}

INSTANTIATE_TEST_SUITE_P(Cases, GatherTest, ::testing::ValuesIn(kGatherCases));

// A cable to the simulated instrument that can be pulled while the port is open.
class Cable final : public testsupport::PassThrough {
 public:
  using PassThrough::PassThrough;
  void Receive(const std::uint8_t* data, std::size_t count) override {
    if (!pulled) PassThrough::Receive(data, count);
  }
  void Collect(std::vector<std::uint8_t>& out) override {
    if (!pulled) PassThrough::Collect(out);
  }
  std::optional<std::uint64_t> NextArrival() override { return pulled ? std::nullopt : PassThrough::NextArrival(); }
  bool pulled = false;
};

TEST_F(PropertiesTest, AnUnpluggedInstrumentShowsUnknownAndZero) {
  Attach();
  auto cable = std::make_shared<Cable>(engine_);
  testsupport::PlugIn(cable);
  Driver driver;
  const LONG session = driver.Open().session;
  ASSERT_NE(session, 0);
  cable->pulled = true;
  std::vector<std::string> summary;
  headless::QueueStep([&](WindowHandle dialog) {
    summary = Summary(dialog);
    headless::Press(dialog, KeyCode::Escape);
  });
  auto status = static_cast<tagFCISTATUS>(-1);
  driver->Properties(session, &status);
  EXPECT_EQ(status, FCI_OK);
  EXPECT_EQ(summary, (std::vector<std::string>{"Unknown", "Unknown", "Unknown", "Unknown", "0", "0", "Unknown"}));
}

TEST_F(PropertiesTest, AWrongSessionOpensNothing) {
  Attach();
  Driver driver;
  const LONG session = driver.Open().session;
  auto status = static_cast<tagFCISTATUS>(-1);
  EXPECT_EQ(driver->Properties(session + 1, &status), S_OK);
  EXPECT_EQ(status, FCI_WRONG_SESSION);
  EXPECT_EQ(headless::UnscriptedEnds(), 0);  // no dialog waited for input
  EXPECT_TRUE(WaitTexts().empty());          // and nothing was gathered
}

TEST_F(PropertiesTest, TheDialogReloadsTheStoredSettings) {
  Attach();
  Driver driver;
  const LONG session = driver.Open().session;
  TheDriverSettings().PctMemUsable = 80;
  SaveDriverSettings();
  TheDriverSettings().PctMemUsable = 50;
  headless::QueueStep([](WindowHandle dialog) { headless::Press(dialog, KeyCode::Enter); });
  auto status = static_cast<tagFCISTATUS>(-1);
  driver->Properties(session, &status);
  EXPECT_EQ(TheDriverSettings().PctMemUsable, 80u);
}

}  // namespace
