// What fci tells a user when no session opened, from what came back on the line, and how it
// judges the firmware and the model an instrument reports.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "calibrators/models.h"
#include "calibrators/procedure_texts.h"
#include "host/instrument/line_watch.h"
#include "host/instrument/status_text.h"
#include "link/calibrator_identity.h"
#include "link/instrument_acceptance.h"
#include "tests/support/case_name.h"

namespace {

using testsupport::PrintTo;

struct Heard {
  const char* name;
  std::string received;  // everything the instrument sent while the session opened
  const char* said;      // in the explanation
  const char* advice;
};

class ExplainNoSessionTest : public ::testing::TestWithParam<Heard> {};

TEST_P(ExplainNoSessionTest, SaysWhatCameBackAndWhatToCheck) {
  host::LineWatch watch;
  const std::string& bytes = GetParam().received;
  watch.Received(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()));
  std::string text;
  for (const std::string& line : host::ExplainNoSession(watch, 3, "/dev/ttyUSB0")) text += line + "\n";
  EXPECT_NE(text.find("COM3 leads to /dev/ttyUSB0"), std::string::npos) << text;
  EXPECT_NE(text.find(GetParam().said), std::string::npos) << text;
  EXPECT_NE(text.find(GetParam().advice), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExplainNoSessionTest,
    ::testing::Values(Heard{"Nothing", "", "nothing at all came back", "switched on"},
                      Heard{"Noise", "\x8F\xE1\x03\xFE\r\n\x90",
                            "unreadable (7 bytes, starting \"\\x8F\\xE1\\x03\\xFE\\r\\n", "9600 baud"},
                      Heard{"ModelNotTaken", "RE=0\r\nRI=XY100,V3.00\r\n",
                            "reports the model \"XY100\", which this driver does not take", "Connect one of those"},
                      Heard{"FirmwareTooOld", "RE=0\r\nRI=HVC740,V2.02.04\r\n",
                            "firmware V2.02.04, older than V2.02.05", "firmware updated"},
                      Heard{"RepliesOutOfStep", "RE=0\r\nRE=0\r\n", "answered (first \"RE=0\")", "RetryTimeoutMs"},
                      Heard{"TakenModelNewFirmware", "RE=0\r\nRI=Q520IS,V2.30\r\nSN", "answered", "answers late"}),
    [](const ::testing::TestParamInfo<Heard>& c) { return std::string(c.param.name); });

// The first line says what happened first: a port that did not open is not an instrument that
// gave no usable answer.
TEST(NoSessionHeadline, SaysWhatHappenedFirst) {
  struct Case {
    platform::OpenError error;
    tagFCISTATUS status;
    const char* headline;
  } cases[] = {
      {platform::OpenError::None, FCI_COMM_ERROR, "no session on COM3: no usable answer came from the instrument"},
      {platform::OpenError::NoSuchDevice, FCI_COMM_ERROR,
       "no session on COM3: the serial device /dev/ttyUSB0 is not there"},
      {platform::OpenError::Busy, FCI_COMM_ERROR,
       "no session on COM3: the serial device /dev/ttyUSB0 is held by another program"},
      {platform::OpenError::PermissionDenied, FCI_COMM_ERROR,
       "no session on COM3: no permission to open the serial device /dev/ttyUSB0"},
      {platform::OpenError::NotASerialDevice, FCI_COMM_ERROR,
       "no session on COM3: /dev/ttyUSB0 is not a serial device"},
      {platform::OpenError::Other, FCI_COMM_ERROR, "no session on COM3: the serial device /dev/ttyUSB0 did not open"},
      {platform::OpenError::None, FCI_REVISION_ERROR,
       "no session on COM3: the instrument's firmware is older than this driver works with"},
  };
  for (const Case& c : cases) {
    const platform::OpenFailure failure{c.error, "/dev/ttyUSB0", "detail"};
    EXPECT_EQ(host::NoSessionHeadline(3, c.status, failure, false), c.headline);
  }
  const platform::OpenFailure busy{platform::OpenError::Busy, "/dev/ttyUSB0", ""};
  EXPECT_EQ(host::NoSessionHeadline(3, FCI_COMM_ERROR, busy, true),
            "no session on COM3: the serial device /dev/ttyUSB0 is held by another program (FCI_COMM_ERROR)");
}

TEST(LineWatch, KeepsTheLastWholeIdentity) {
  host::LineWatch watch;
  const std::string bytes = "RI=HVC410,V2.40\r\nRI=HVC740,V3.10\r\nRI=HVC430";
  watch.Received(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()));
  const auto identity = watch.Identity();
  ASSERT_TRUE(identity.has_value());
  EXPECT_EQ(identity->model, "HVC740");
  EXPECT_EQ(identity->firmware, "V3.10");
  watch.Clear();
  EXPECT_FALSE(watch.Identity().has_value());
  EXPECT_EQ(watch.received_bytes(), 0u);
}

TEST(LineWatch, AnIdentityCutBeforeItsLineEndIsNotTaken) {
  host::LineWatch watch;
  // The line fell silent inside the second reply: "V2.3" is not the firmware it reports.
  const std::string bytes = "RI=HVC740,V2.30\r\nRI=HVC740,V2.3";
  watch.Received(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()));
  const auto identity = watch.Identity();
  ASSERT_TRUE(identity.has_value());
  EXPECT_EQ(identity->firmware, "V2.30");
  watch.Clear();
  const std::string cut = "RE=0\r\nRI=HVC740,V2.3";
  watch.Received(reinterpret_cast<const std::uint8_t*>(cut.data()), static_cast<std::uint32_t>(cut.size()));
  EXPECT_FALSE(watch.Identity().has_value());
}

TEST(LineWatch, ListedNamesAWholeEntryOnly) {
  host::LineWatch watch;
  const std::string bytes = "ML=2\r\nPT-101\t12/03/24\t512\t10:15 x\r\nPT-1.1\t12/03/24\t900\t10:20 x\r\n\r\n";
  watch.Received(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()));
  EXPECT_TRUE(watch.Listed("PT-101"));
  EXPECT_TRUE(watch.Listed("PT-1.1"));
  for (const char* absent : {"PT-1", "PT", "12/03/24", ""}) EXPECT_FALSE(watch.Listed(absent)) << absent;
  // Only as-found entries are results: the procedure PT-101 is not, PT-1 is.
  EXPECT_EQ(watch.ListedResults(), std::vector<std::string>{"PT-1"});
}

// fci judges what an instrument reported apart from the driver (the interface does not say why
// a session was refused): the same firmware texts and models must get the driver's answer.
TEST(FirmwareAndModels, AsTheDriverJudgesThem) {
  for (const char* firmware : {"V2.02.04", "V2.02.05", "V2.30",   "V1.99",          "Unknown", "V10.0.0",    "",
                               "V",        "2.30",     "V 2.3",   "V\t2.3",         "V .5.9",  "V-x.3.0",    "V+3",
                               "V-3",      "V2..5",    "V2.2.5x", "V99999999999.0", "V2,2,5",  "V 2 . 2 . 5"}) {
    EXPECT_EQ(host::IsFirmwareTooOld(firmware), IsBelowMinimumRevision(firmware)) << '"' << firmware << '"';
  }
  EXPECT_TRUE(host::IsFirmwareTooOld("V2.02.04"));
  EXPECT_FALSE(host::IsFirmwareTooOld("V2.02.05"));

  // fci sees only the model the instrument reports, the driver the maker too: a model fci takes
  // is one the driver takes from one of the makers of its table, and none other.
  std::vector<std::string> models = {"XY100", "HVC74", "", "Q52", "hvc740"};
  for (const calibrators::TakenModel& taken : calibrators::kTakenModels) {
    models.push_back(taken.model_part);
    models.push_back(std::string(taken.model_part) + "IS");
    models.push_back(std::string("X") + taken.model_part);
  }
  for (const std::string& model : models) {
    bool driver_takes = false;
    for (const calibrators::TakenModel& taken : calibrators::kTakenModels) {
      CalibratorIdentity identity{};
      std::snprintf(identity.manufacturer, sizeof identity.manufacturer, "%s", taken.manufacturer);
      std::snprintf(identity.model, sizeof identity.model, "%s", model.c_str());
      driver_takes = driver_takes || IsAcceptedModel(identity);
    }
    EXPECT_EQ(host::IsModelTaken(model), driver_takes) << model;
  }
  // What fci names to people: the models of the table offered by name, in its order.
  EXPECT_EQ(host::TakenModels(), "HVC740, HVC410, HVC430, Q520");
}

// The sentences fci shows for a refused tag name the calibrators' limits.
TEST(StatusSentences, NameTheCalibratorsLimits) {
  const auto says = [](tagFCISTATUS status, const std::string& part) {
    return std::string(host::StatusSentence(status)).find(part) != std::string::npos;
  };
  EXPECT_TRUE(says(FCI_ERR_TAGLENGTH, "longer than " + std::to_string(calibrators::kMaxTagLength) + " characters"));
  EXPECT_TRUE(says(FCI_ERR_SNLENGTH, "longer than " + std::to_string(calibrators::kMaxSerialLength) + " characters"));
  EXPECT_TRUE(says(FCI_ERR_MAXPOINTS, "more than " + std::to_string(kFciMaxTestPoints) + " points"));
  for (char16_t c : calibrators::kCharactersNotInTags) {
    if (c < 0x80) {
      EXPECT_TRUE(says(FCI_ERR_TAG, std::string(1, static_cast<char>(c)))) << static_cast<char>(c);
    }
  }
}

}  // namespace
