// The upload walk over the memory directory: which files each call takes, what it hands out,
// which failures are passed over and which reach the host, and that nothing leaks.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "sim/field_run.h"
#include "sim/procedure.h"
#include "tests/support/case_name.h"
#include "tests/support/upload_fixture.h"

namespace uploadtest {
namespace {

using testsupport::PrintTo;  // table cases print their name

class UploadWalkTest : public UploadFixture {
 protected:
  // Stores procedure `tag` with its as-found file and, if given, its as-left file.
  void StoreTest(const std::string& tag, ResultText as_found, const ResultText* as_left = nullptr) {
    Store(tag, ProcedureText(tag));
    as_found.file_name = tag + ".1";
    Store(tag + ".1", as_found.Text());
    if (as_left != nullptr) {
      ResultText left = *as_left;
      left.file_name = tag + ".2";
      Store(tag + ".2", left.Text());
    }
  }
};

TEST_F(UploadWalkTest, TakesEachAsFoundFileWithItsAsLeftFileInListingOrder) {
  ResultText a_found;
  a_found.serial = "SN-A";
  ResultText a_left;
  a_left.ambient = "70.1 F";
  a_left.date = "26/12/2003";
  a_left.time = "09:30";
  a_left.rows = {{"4.010", "0.000"}, {"12.000", "50.000"}, {"19.990", "100.000"}};
  StoreTest("A", a_found, &a_left);
  ResultText b_found;
  b_found.serial = "SN-B";
  b_found.user = "";
  b_found.sensor = "";
  StoreTest("B", b_found);
  List({"A.1", "A", "A.2", "B", "B.1"});

  TagOut a;
  ASSERT_EQ(Next(a), FCI_OK);
  EXPECT_EQ(Narrow(a.location), "A");
  EXPECT_EQ(Narrow(a.device_tag), "A");
  EXPECT_NE(a.location, a.device_tag);
  EXPECT_EQ(Narrow(a.device_serial), "SN-A");
  EXPECT_EQ(Narrow(a.technician), "J.SMITH");
  EXPECT_EQ(a.temperature_std, 2);
  EXPECT_EQ(a.as_found.ResultType, FCI_TYPE_PROPORTIONAL);
  EXPECT_EQ(a.as_left.ResultType, FCI_TYPE_PROPORTIONAL);
  const auto& found = a.as_found.Results;
  const auto& left = a.as_left.Results;
  EXPECT_EQ(found.nNumberOfTestPoints, 2);
  EXPECT_EQ(found.adOutput[1], 20.0);
  EXPECT_EQ(found.adInput[1], 100.0);
  EXPECT_EQ(found.dAmbientTemperature, 23.5);
  EXPECT_EQ(found.TestDate.wDay, 25);
  EXPECT_EQ(left.nNumberOfTestPoints, 3);
  EXPECT_EQ(left.adOutput[0], 4.01);
  EXPECT_EQ(left.adInput[1], 50.0);
  EXPECT_EQ(left.dAmbientTemperature, 70.1);
  EXPECT_EQ(left.nAmbientTemperatureUnits, 33);
  EXPECT_EQ(left.TestDate.wDay, 26);
  EXPECT_EQ(left.TestDate.wHour, 9);
  EXPECT_EQ(left.nOutputRangeUnits, 39);
  EXPECT_EQ(left.dInputUpperRangeValue, 100.0);
  EXPECT_EQ(Narrow(left.szwAuxEquipSerialNum), "AB1234");
  EXPECT_TRUE(Taken("A.1"));
  EXPECT_TRUE(Taken("A.2"));
  EXPECT_FALSE(Taken("A"));
  a.Free();

  TagOut b;
  ASSERT_EQ(Next(b), FCI_OK);
  EXPECT_EQ(Narrow(b.device_tag), "B");
  EXPECT_EQ(Narrow(b.device_serial), "SN-B");
  EXPECT_EQ(b.technician, nullptr);
  EXPECT_EQ(b.as_left.Results.nNumberOfTestPoints, 0);  // no as-left file: header values only
  EXPECT_EQ(b.as_left.Results.adOutput[0], 0.0);
  EXPECT_EQ(b.as_left.Results.dAmbientTemperature, 23.5);
  EXPECT_EQ(b.as_left.Results.nInputRangeUnits, 6);
  EXPECT_EQ(b.as_found.Results.szwAuxEquipSerialNum, nullptr);
  b.Free();

  TagOut end;
  EXPECT_EQ(Next(end), FCI_END_OF_UPLOAD);
  EXPECT_EQ(end.location, nullptr);
  EXPECT_EQ(end.temperature_std, -7);
}

// The FILENAME line comes first and holds the device tag, which may hold the name of a key
// that the header lines after it give: the tag's text is not that key's line.
struct KeyTagCase {
  const char* name;
  std::string tag;
};

class TagHoldingAKeyTest : public UploadWalkTest, public ::testing::WithParamInterface<KeyTagCase> {};

TEST_P(TagHoldingAKeyTest, HidesNoHeaderValue) {
  const std::string& tag = GetParam().tag;
  ResultText left;
  left.ambient = "70.1 F";
  left.date = "26/12/2003";
  left.time = "09:30";
  left.rows = {{"4.010", "0.000"}, {"12.000", "50.000"}, {"19.990", "100.000"}};
  StoreTest(tag, ResultText{}, &left);
  List({(tag + ".1").c_str(), tag.c_str(), (tag + ".2").c_str()});

  TagOut out;
  ASSERT_EQ(Next(out), FCI_OK);
  EXPECT_EQ(Narrow(out.device_tag), tag);
  EXPECT_EQ(Narrow(out.device_serial), "SN-1");
  EXPECT_EQ(Narrow(out.technician), "J.SMITH");
  const auto& found = out.as_found.Results;
  const auto& after = out.as_left.Results;
  EXPECT_EQ(found.nOutputRangeUnits, 39);
  EXPECT_EQ(found.nInputRangeUnits, 6);
  EXPECT_EQ(found.dAmbientTemperature, 23.5);
  EXPECT_EQ(found.nAmbientTemperatureUnits, 32);
  EXPECT_EQ(found.TestDate.wDay, 25);
  EXPECT_EQ(found.TestDate.wMinute, 5);
  EXPECT_EQ(Narrow(found.szwAuxEquipSerialNum), "AB1234");
  ASSERT_EQ(found.nNumberOfTestPoints, 2);
  EXPECT_EQ(found.adOutput[1], 20.0);
  EXPECT_EQ(found.adInput[1], 100.0);
  // The as-left file holds the tag as well, and gives its own values.
  EXPECT_EQ(after.dAmbientTemperature, 70.1);
  EXPECT_EQ(after.TestDate.wHour, 9);
  ASSERT_EQ(after.nNumberOfTestPoints, 3);
  EXPECT_EQ(after.adInput[2], 100.0);
  out.Free();
}

// The keys a stored name can hold, alone and inside other text (the keys with a '.', ':' or
// '/' are in result_text_test.cpp).
INSTANTIATE_TEST_SUITE_P(Keys, TagHoldingAKeyTest,
                         ::testing::Values(KeyTagCase{"Technician", "USER ID"},
                                           KeyTagCase{"AmbientTemperature", "AMBIENT TEMP"},
                                           KeyTagCase{"RecordType", "RECORD TYPE"},
                                           KeyTagCase{"SensorSerial", "PRESSURE EXT"},
                                           KeyTagCase{"TechnicianInsideTheTag", "PT USER ID 7"},
                                           KeyTagCase{"RecordTypeBeginningTheTag", "RECORD TYPE 1"}),
                         [](const auto& p) { return std::string(p.param.name); });

// An as-found file X.1 that came whole but cannot be uploaded, and is passed over: the call
// goes on with B.
struct SkipCase {
  const char* name;
  std::string procedure;  // of X; empty: gone from the instrument
  ResultText file;
};

ResultText WithRecordType(int record_type) {
  ResultText file;
  file.record_type = record_type;
  return file;
}

ResultText WithPoints(int points) {
  ResultText file;
  file.points = points;
  return file;
}

class SkippedFileTest : public UploadWalkTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(SkippedFileTest, IsPassedOverWithEverythingItHandedOutReleased) {
  const SkipCase& c = GetParam();
  if (!c.procedure.empty()) Store("X", c.procedure);
  ResultText x = c.file;
  x.file_name = "X.1";
  Store("X.1", x.Text());
  StoreTest("B", ResultText{});
  List({"X.1", "X", "B.1", "B"});

  TagOut out;
  ASSERT_EQ(Next(out), FCI_OK);
  EXPECT_EQ(Narrow(out.device_tag), "B");
  EXPECT_TRUE(Taken("X.1"));
  EXPECT_TRUE(Taken("B.1"));
  out.Free();  // the fixture then finds no string of X left over
  TagOut end;
  EXPECT_EQ(Next(end), FCI_END_OF_UPLOAD);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, SkippedFileTest,
    ::testing::Values(SkipCase{"ProcedureGone", "", ResultText{}},
                      SkipCase{"RecordTypeTwo", ProcedureText("X"), WithRecordType(2)},
                      SkipCase{"BadRelation", ProcedureText("X", "TA=4.00,20.00,0.00,100.00,0,2,0.50"), ResultText{}},
                      SkipCase{"BadTaLine", ProcedureText("X", "TA=4.00,20.00"), ResultText{}},
                      SkipCase{"MorePointsThanARecordHolds", ProcedureText("X"), WithPoints(22)}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(UploadWalkTest, SkippingLeavesTheHostsOwnRecordStringsAlone) {
  // The records arrive holding strings of the host's; the skipped file fails before they are
  // cleared, so they are not the driver's to release.
  StoreTest("X", WithRecordType(2));
  StoreTest("B", ResultText{});
  List({"X.1", "B.1"});
  TagOut out;
  char16_t hosts[] = u"host";
  out.as_found.ResultType = FCI_TYPE_PROPORTIONAL;
  out.as_found.Results.szwAuxEquipSerialNum = hosts;
  out.as_left.ResultType = FCI_TYPE_PROPORTIONAL;
  out.as_left.Results.szwAuxEquipSerialNum = hosts;
  ASSERT_EQ(Next(out), FCI_OK);
  EXPECT_EQ(Narrow(out.as_found.Results.szwAuxEquipSerialNum), "AB1234");
  out.Free();
}

// An as-found file X.1 whose failure reaches the host, its tag named after the listed file
// whatever the file says; the next call goes on with B.
struct FailCase {
  const char* name;
  std::string text;  // of X.1; empty: listed but not in the instrument, answered with "!RE="
  bool technician_set;
  bool unanswered = false;            // X.1 is requested but never comes
  const char* listed_size = nullptr;  // the size the listing gives X.1; null: none
};

std::string Without(std::string text, const std::string& line) { return text.erase(text.find(line), line.size()); }

std::string Replaced(std::string text, const std::string& what, const std::string& by) {
  return text.replace(text.find(what), what.size(), by);
}

class FailedFileTest : public UploadWalkTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(FailedFileTest, IsReportedByNameAndTheNextCallGoesOn) {
  const FailCase& c = GetParam();
  Store("X", ProcedureText("X"));
  if (!c.text.empty()) Store("X.1", c.text);
  StoreTest("B", ResultText{});
  List({"X.1", "X", "B.1"});
  if (c.listed_size != nullptr) std::strcpy(link_->Directory().front()->second_column, c.listed_size);
  if (c.unanswered) Unanswered("X.1");

  TagOut failed;
  EXPECT_EQ(Next(failed), FCI_FAILED);
  EXPECT_EQ(Narrow(failed.location), "X");
  EXPECT_EQ(Narrow(failed.device_tag), "X");
  EXPECT_EQ(failed.technician != nullptr, c.technician_set);
  EXPECT_TRUE(Taken("X.1"));
  failed.Free();

  TagOut next;
  ASSERT_EQ(Next(next), FCI_OK);
  EXPECT_EQ(Narrow(next.device_tag), "B");
  next.Free();
}

const std::string kX = [] {
  ResultText file;
  file.file_name = "X.1";
  return file.Text();
}();

INSTANTIATE_TEST_SUITE_P(Failures, FailedFileTest,
                         ::testing::Values(FailCase{"ErrorAnswer", "", false}, FailCase{"NotReceived", kX, false, true},
                                           FailCase{"NegativeRecordTypeAfterTheStrings",
                                                    [] {
                                                      ResultText file = WithRecordType(-1);
                                                      file.file_name = "X.1";
                                                      return file.Text();
                                                    }(),
                                                    true},
                                           FailCase{"NoRecordType", Without(kX, "RECORD TYPE\t0\r\n"), false},
                                           FailCase{"FileNameWithoutDot", Without(kX, ".1\r\n"), false},
                                           FailCase{"NoPointCount", Without(kX, "NO. OF POINTS\t2\r\n"), true},
                                           FailCase{"RowWithoutTab", Without(kX, "\t100.000\t0.00"), true},
                                           // Not whole: shorter or longer than listed, cut short, another file's text.
                                           FailCase{"ShorterThanListed", kX, false, false, "9999"},
                                           FailCase{"LongerThanListed", kX, false, false, "12"},
                                           FailCase{"CutInItsLastLine", kX.substr(0, kX.size() - 3), false},
                                           FailCase{"AnotherFilesName", Replaced(kX, "X.1", "Y.1"), false},
                                           // A line of the wrong form: the file was spoiled on its way.
                                           FailCase{"ReadingRunIntoLetters", Replaced(kX, "20.000", "20.0x0"), true},
                                           FailCase{"RecordTypeNotANumber",
                                                    Replaced(kX, "RECORD TYPE\t0", "RECORD TYPE\t0x"), false},
                                           FailCase{"AmbientWithoutItsSpace", Replaced(kX, "23.5 C", "23.5C"), true},
                                           FailCase{"DateWithALetter", Replaced(kX, "25/12/2003", "25/1x/2003"), true},
                                           FailCase{"SensorSerialEmpty", Replaced(kX, "(AB1234 )", "( )"), true}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(UploadWalkTest, AFileOfTheListedSizeIsTakenWhole) {
  StoreTest("A", ResultText{});
  List({"A.1", "A"});
  const std::string size = std::to_string(store_->Read("A.1")->size());
  std::strcpy(link_->Directory().front()->second_column, size.c_str());
  TagOut out;
  EXPECT_EQ(Next(out), FCI_OK);
  out.Free();
}

// The as-found file is read whole; the as-left file fails the call, both stay taken.
struct AsLeftCase {
  const char* name;
  std::string text;  // of A.2; empty: listed but not in the instrument
  tagFCISTATUS status;
  bool unanswered = false;            // A.2 is requested but never comes
  const char* listed_size = nullptr;  // the size the listing gives A.2; null: none
};

std::string AsLeft(ResultText file) {
  file.file_name = "A.2";
  return file.Text();
}

const std::string kA2 = AsLeft(ResultText{});

class AsLeftFailureTest : public UploadWalkTest, public ::testing::WithParamInterface<AsLeftCase> {};

TEST_P(AsLeftFailureTest, IsReportedWithTheAsFoundRecordComplete) {
  const AsLeftCase& c = GetParam();
  StoreTest("A", ResultText{});
  if (!c.text.empty()) Store("A.2", c.text);
  List({"A", "A.1", "A.2"});
  if (c.listed_size != nullptr) std::strcpy(link_->Directory().back()->second_column, c.listed_size);
  if (c.unanswered) Unanswered("A.2");
  TagOut out;
  EXPECT_EQ(Next(out), c.status);
  EXPECT_EQ(Narrow(out.device_tag), "A");
  EXPECT_EQ(out.as_found.Results.nNumberOfTestPoints, 2);
  EXPECT_EQ(out.as_found.Results.adInput[1], 100.0);
  EXPECT_TRUE(Taken("A.2"));
  out.Free();
  TagOut end;
  EXPECT_EQ(Next(end), FCI_END_OF_UPLOAD);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, AsLeftFailureTest,
    ::testing::Values(AsLeftCase{"ErrorAnswer", "", FCI_FAILED},
                      AsLeftCase{"MorePointsThanARecordHolds", AsLeft(WithPoints(22)), FCI_ERR_MAXPOINTS},
                      AsLeftCase{"RowWithoutTab", Without(kA2, "\t100.000\t0.00"), FCI_FAILED},
                      AsLeftCase{"NotReceived", kA2, FCI_COMM_ERROR, true},
                      // Not received whole: the as-found record stands, the as-left one does not.
                      AsLeftCase{"ShorterThanListed", kA2, FCI_COMM_ERROR, false, "9999"},
                      AsLeftCase{"CutInItsLastLine", kA2.substr(0, kA2.size() - 1), FCI_COMM_ERROR},
                      AsLeftCase{"AnotherFilesName", Replaced(kA2, "A.2", "A.1"), FCI_FAILED},
                      AsLeftCase{"AmbientRunIntoLetters", Replaced(kA2, "23.5 C", "23.x C"), FCI_FAILED},
                      AsLeftCase{"TimeWithoutItsColon", Replaced(kA2, "14:05", "1405"), FCI_FAILED}),
    [](const auto& p) { return std::string(p.param.name); });

// An as-left file listed under another name than its as-found file's, beside an as-found
// file without one, is what a listing looks like whose entry lost a character on the way: the
// file is asked for all the same, and its readings come with the tag when the instrument has
// it. An as-left file that really stands alone changes nothing.
TEST_F(UploadWalkTest, AnAsLeftFileListedUnderASpoiledNameIsAskedForAllTheSame) {
  const ResultText left;
  StoreTest("A", ResultText{}, &left);
  List({"A", "A.1", "B.2"});
  TagOut out;
  ASSERT_EQ(Next(out), FCI_OK);
  EXPECT_EQ(out.as_left.Results.nNumberOfTestPoints, 2);
  EXPECT_EQ(out.as_left.Results.adInput[1], 100.0);
  out.Free();

  store_->EraseAll();
  StoreTest("A", ResultText{});
  Store("B.2", AsLeft(ResultText{}));
  List({"A", "A.1", "B.2"});
  TagOut alone;
  ASSERT_EQ(Next(alone), FCI_OK);
  EXPECT_EQ(alone.as_left.Results.nNumberOfTestPoints, 0);
  alone.Free();
}

TEST_F(UploadWalkTest, AsLeftFileOwnRecordTypeIsNotRead) {
  ResultText left;
  left.record_type = 5;  // the rows are found by the as-found file's type
  StoreTest("A", ResultText{}, &left);
  List({"A.1", "A.2"});
  TagOut out;
  ASSERT_EQ(Next(out), FCI_OK);
  EXPECT_EQ(out.as_left.Results.nNumberOfTestPoints, 2);
  EXPECT_EQ(out.as_left.Results.adOutput[1], 20.0);
  out.Free();
}

TEST_F(UploadWalkTest, ZeroBytesInATransferReadAsSpaces) {
  sim::FaultPlan faults;
  faults.nul_in_transfer = true;
  PlugIn(faults);
  ResultText left;
  left.ambient = "70.1 F";
  StoreTest("A", ResultText{}, &left);
  List({"A.1", "A.2"});
  TagOut out;
  ASSERT_EQ(Next(out), FCI_OK);
  EXPECT_EQ(out.as_found.Results.dOutputUpperRangeValue, 20.0);
  EXPECT_EQ(out.as_found.Results.nInputRangeUnits, 6);
  EXPECT_EQ(out.as_left.Results.dAmbientTemperature, 70.1);
  EXPECT_EQ(Narrow(out.as_left.Results.szwAuxEquipSerialNum), "AB1234");
  out.Free();
}

TEST_F(UploadWalkTest, ANullOutParameterFailsWithoutTakingAFile) {
  StoreTest("A", ResultText{});
  List({"A.1"});
  TagOut out;
  EXPECT_EQ(reader_->UploadNext(&out.location, &out.device_tag, &out.device_serial, &out.technician, nullptr,
                                &out.comm_def, &out.as_found, &out.as_left),
            FCI_FAILED);
  EXPECT_EQ(reader_->UploadNext(&out.location, &out.device_tag, &out.device_serial, &out.technician,
                                &out.temperature_std, &out.comm_def, &out.as_found, nullptr),
            FCI_FAILED);
  EXPECT_FALSE(Taken("A.1"));
  EXPECT_EQ(out.temperature_std, -7);
}

TEST_F(UploadWalkTest, AnInstrumentWithoutResultFilesHasNothingToUpload) {
  TagOut out;
  EXPECT_EQ(Next(out), FCI_END_OF_UPLOAD);  // no directory read yet: an empty list
  Store("A", ProcedureText("A"));
  Store("A.2", ResultText{}.Text());
  EXPECT_EQ(reader_->BeginUpload(), FCI_MEM_EMPTY);
  EXPECT_EQ(Next(out), FCI_END_OF_UPLOAD);
}

TEST_F(UploadWalkTest, ADirectoryReadStartsTheUploadAgainFromTheFirstFile) {
  const ResultText left;
  StoreTest("A", ResultText{}, &left);
  StoreTest("B", ResultText{});
  ASSERT_EQ(reader_->BeginUpload(), FCI_OK);
  EXPECT_EQ(link_->Directory().size(), 5u);
  const auto next_tag = [this] {
    TagOut out;
    EXPECT_EQ(Next(out), FCI_OK);
    const std::string tag = Narrow(out.device_tag);
    out.Free();
    return tag;
  };
  EXPECT_EQ(next_tag(), "A");
  EXPECT_EQ(next_tag(), "B");
  ASSERT_EQ(reader_->BeginUpload(), FCI_OK);
  EXPECT_EQ(next_tag(), "A");
}

TEST_F(UploadWalkTest, AnUnreadableDirectoryFailsTheStart) {
  TheSerialPort().ClosePort();
  EXPECT_EQ(reader_->BeginUpload(), FCI_FAILED);
}

// What the simulated technician leaves in the instrument reads back exactly.
TEST_F(UploadWalkTest, ReadsTheFilesOfAFieldRun) {
  const std::string procedure = ProcedureText("PT-101");
  Store("PT-101", procedure);
  sim::FieldRunOptions options;
  options.seed = 7;
  const sim::FieldRunReport report = sim::RunField(*store_, options);
  ASSERT_EQ(report.ran.size(), 1u) << (report.problems.empty() ? "" : report.problems.front());
  const auto parsed = sim::ParseProcedure(procedure);
  ASSERT_TRUE(parsed.procedure.has_value());
  const sim::FieldTest expected = sim::PlayFieldTest(*parsed.procedure, options.seed, options.end, options.instrument);
  List({"PT-101", "PT-101.1", "PT-101.2"});

  TagOut out;
  ASSERT_EQ(Next(out), FCI_OK);
  EXPECT_EQ(Narrow(out.device_tag), "PT-101");
  EXPECT_EQ(Narrow(out.device_serial), expected.as_found.dut_serial);
  EXPECT_EQ(Narrow(out.technician), expected.as_found.user_id);
  for (const auto& [record, result] :
       {std::pair{&expected.as_found, &out.as_found}, std::pair{&expected.as_left, &out.as_left}}) {
    const auto& r = result->Results;
    ASSERT_EQ(r.nNumberOfTestPoints, static_cast<int>(record->rows.size()));
    for (std::size_t i = 0; i < record->rows.size(); ++i) {
      EXPECT_DOUBLE_EQ(r.adOutput[i], record->rows[i].output) << i;
      EXPECT_DOUBLE_EQ(r.adInput[i], record->rows[i].input) << i;
    }
    EXPECT_DOUBLE_EQ(r.dAmbientTemperature, record->ambient);
    EXPECT_EQ(r.nAmbientTemperatureUnits, record->ambient_unit == 'C' ? 32 : 33);
    EXPECT_EQ(r.nOutputRangeUnits, 39);
    EXPECT_EQ(r.nInputRangeUnits, 6);
    EXPECT_EQ(Narrow(r.szwAuxEquipSerialNum), record->sensor_serial.value_or(""));
  }
  out.Free();
}

}  // namespace
}  // namespace uploadtest
