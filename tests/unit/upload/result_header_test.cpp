// Reading back a procedure's TA= line from the instrument, and the header values of a result
// file into both records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/case_name.h"
#include "tests/support/upload_fixture.h"

namespace uploadtest {
namespace {

using testsupport::PrintTo;  // table cases print their name

// The four range values are the ones expected after the reading, also when it fails: a case that
// stops halfway lists what was read before the stop and 0 for the rest.
struct RangesCase {
  const char* name;
  std::string procedure;  // empty: the procedure is not in the instrument
  tagFCISTATUS status;
  double output_lower, output_upper, input_lower, input_upper;
  std::int32_t relation_flag;
};

// WithParamInterface adds only the parameter, because UploadFixture already brings the test base
// class; TestWithParam would bring in a second one.
class ProcedureRangesTest : public UploadFixture, public ::testing::WithParamInterface<RangesCase> {};

TEST_P(ProcedureRangesTest, ReadsTheSevenValuesOfTheTaLine) {
  const RangesCase& c = GetParam();
  if (!c.procedure.empty()) Store("PT-101", c.procedure);
  ProcedureRanges ranges;
  // No case expects 9, so a reader that leaves the flag alone is caught. The failing cases expect
  // 0, which means the flag has to be set even when no TA= line is found.
  ranges.relation_flag = 9;
  EXPECT_EQ(reader_->ReadProcedureRanges("PT-101", &ranges), c.status);
  // The ranges are widened from single precision and compared exactly, so the table must give the
  // widened value: 0.10 in the text is expected as 0.10000000149011612.
  EXPECT_EQ(static_cast<double>(ranges.output_lower), c.output_lower);
  EXPECT_EQ(static_cast<double>(ranges.output_upper), c.output_upper);
  EXPECT_EQ(static_cast<double>(ranges.input_lower), c.input_lower);
  EXPECT_EQ(static_cast<double>(ranges.input_upper), c.input_upper);
  EXPECT_EQ(ranges.relation_flag, c.relation_flag);
}

// The first four values are the output and input ranges and the sixth is the relation, 0 for
// linear and 1 for square root. An empty piece takes no place: in 4.00,,20.00 the 20.00 is still
// the second value. A relation of 2 or a missing seventh value fails the reading but keeps the
// four ranges, while an overlong line gives none of them.
INSTANTIATE_TEST_SUITE_P(
    TaLines, ProcedureRangesTest,
    ::testing::Values(
        RangesCase{"Linear", ProcedureText("PT-101"), FCI_OK, 4, 20, 0, 100, 0},
        RangesCase{"SquareRoot", ProcedureText("PT-101", "TA=4.00,20.00,0.00,100.00,0,1,0.50"), FCI_OK, 4, 20, 0, 100,
                   1},
        RangesCase{"SinglePrecisionOnTheWay", ProcedureText("PT-101", "TA=0.10,20.00,-1.5,100.00,0,0,0.50"), FCI_OK,
                   0.10000000149011612, 20, -1.5, 100, 0},
        RangesCase{"EmptyPiecesSkipped", ProcedureText("PT-101", "TA=4.00,,20.00,0.00,100.00,0,0,0.50"), FCI_OK, 4, 20,
                   0, 100, 0},
        RangesCase{"OtherRelationReadsOn", ProcedureText("PT-101", "TA=4.00,20.00,0.00,100.00,0,2,0.50"),
                   FCI_ERR_RELATION, 4, 20, 0, 100, 0},
        RangesCase{"SixValues", ProcedureText("PT-101", "TA=4.00,20.00,0.00,100.00,0,0"), FCI_COMM_ERROR, 4, 20, 0, 100,
                   0},
        RangesCase{"LineTooLong", ProcedureText("PT-101", "TA=4.00,20.00,0.00,100.00,0,0,0.50" + std::string(50, ',')),
                   FCI_COMM_ERROR, 0, 0, 0, 0, 0},
        RangesCase{"NoTaLine", "\"NM:PT-101\rTF\r\"", FCI_COMM_ERROR, 0, 0, 0, 0, 0},
        // Only a TA= that begins a line is the range line; the tag on the NM: line before it
        // may hold one.
        RangesCase{"TagHoldingTa", ProcedureText("DATA=1"), FCI_OK, 4, 20, 0, 100, 0},
        RangesCase{"TaOnlyInsideALine", "\"NM:DATA=1,2,3,4,0,0,1\rTF\r\"", FCI_COMM_ERROR, 0, 0, 0, 0, 0},
        RangesCase{"TaLineWithoutCarriageReturn", "NM:PT-101\rTA=4,20,0,100,0,0,0.5", FCI_COMM_ERROR, 0, 0, 0, 0, 0},
        RangesCase{"ProcedureGone", "", FCI_COMM_ERROR, 0, 0, 0, 0, 0},
        // A value that is not one number to its end was spoiled on the way: the reading fails,
        // keeping what came before it.
        RangesCase{"RangeRunIntoLetters", ProcedureText("PT-101", "TA=4.00,20.0x,0.00,100.00,0,0,0.50"), FCI_FAILED, 4,
                   0, 0, 0, 0},
        RangesCase{"RelationNotANumber", ProcedureText("PT-101", "TA=4.00,20.00,0.00,100.00,0,0.5,0.50"), FCI_FAILED, 4,
                   20, 0, 100, 0}),
    [](const auto& p) { return std::string(p.param.name); });

// The listed size is the check on a shortened transfer. With the directory giving one byte more
// than the stored text, the reading fails although the TA= line itself is intact; with the true
// size the same text is accepted.
TEST_F(UploadFixture, AProcedureNotAsLongAsListedGivesNoRanges) {
  const std::string procedure = ProcedureText("PT-101");
  Store("PT-101", procedure);
  ASSERT_TRUE(
      link_->ParseDirectoryLine(("PT-101\t" + std::to_string(procedure.size() + 1) + "\tPROC\tD ").c_str(), 64));
  ProcedureRanges ranges;
  EXPECT_EQ(reader_->ReadProcedureRanges("PT-101", &ranges), FCI_FAILED);
  // Drops the entry with the wrong size, so that the second line parsed is the only one listed for
  // this name.
  link_->Directory().clear();
  ASSERT_TRUE(link_->ParseDirectoryLine(("PT-101\t" + std::to_string(procedure.size()) + "\tPROC\tD ").c_str(), 64));
  EXPECT_EQ(reader_->ReadProcedureRanges("PT-101", &ranges), FCI_OK);
}

// Nothing is stored here, and a missing procedure gives FCI_COMM_ERROR in the table above.
// FCI_FAILED for a null argument shows that the arguments are judged before the instrument's
// answer counts.
TEST_F(UploadFixture, ProcedureRangesNeedANameAndARecord) {
  ProcedureRanges ranges;
  EXPECT_EQ(reader_->ReadProcedureRanges(nullptr, &ranges), FCI_FAILED);
  EXPECT_EQ(reader_->ReadProcedureRanges("PT-101", nullptr), FCI_FAILED);
}

// Both records, proportional, as the upload hands them to the header reading.
struct Records {
  // The fill makes a field that the reading forgets to write show up as 0x5A bytes. ResultType is
  // set after it, since the fill would overwrite it.
  Records() {
    std::memset(&as_found, 0x5A, sizeof as_found);
    std::memset(&as_left, 0x5A, sizeof as_left);
    as_found.ResultType = FCI_TYPE_PROPORTIONAL;
    as_left.ResultType = FCI_TYPE_PROPORTIONAL;
  }
  // Both serials are freed here and CoTaskMemFree accepts null, so each pointer must be null or
  // separately allocated by then. The constructor leaves fill bytes in them: a Records has to pass
  // through ReadHeader before it goes out of scope, and it must not be copied.
  ~Records() {
    CoTaskMemFree(as_found.Results.szwAuxEquipSerialNum);
    CoTaskMemFree(as_left.Results.szwAuxEquipSerialNum);
  }
  tagFCIRESULT as_found;
  tagFCIRESULT as_left;
};

class ResultHeaderTest : public UploadFixture {
 protected:
  // The reader takes a pointer to the last byte, not one past it, so the text may not be empty.
  // The local copy keeps both pointers valid during the call.
  tagFCISTATUS ReadHeader(const ResultText& file, Records& records) {
    const std::string text = file.Text();
    return reader_->ReadResultHeader(text.data(), text.data() + text.size() - 1, "PT-101", file.record_type,
                                     &records.as_found, &records.as_left);
  }
};

TEST_F(ResultHeaderTest, FillsBothRecordsWithEveryValueFound) {
  Store("PT-101", ProcedureText("PT-101", "TA=4.00,20.00,0.00,100.00,0,1,0.50"));
  Records records;
  ASSERT_EQ(ReadHeader(ResultText{}, records), FCI_OK);
  for (const tagFCIRESULT* record : {&records.as_found, &records.as_left}) {
    const auto& r = record->Results;
    EXPECT_EQ(r.dOutputLowerRangeValue, 4.0);
    EXPECT_EQ(r.dOutputUpperRangeValue, 20.0);
    EXPECT_EQ(r.dInputLowerRangeValue, 0.0);
    EXPECT_EQ(r.dInputUpperRangeValue, 100.0);
    EXPECT_EQ(r.nRelationship, FCI_RELTYPE_SQRT);
    EXPECT_EQ(r.nOutputRangeUnits, 39);
    EXPECT_EQ(r.nInputRangeUnits, 6);
    EXPECT_EQ(r.dAmbientTemperature, 23.5);
    EXPECT_EQ(r.nAmbientTemperatureUnits, 32);
    EXPECT_EQ(r.TestDate.wYear, 2003);
    EXPECT_EQ(r.TestDate.wMinute, 5);
    EXPECT_EQ(Narrow(r.szwAuxEquipSerialNum), "AB1234");
    EXPECT_EQ(r.szwAuxEquipManufacturer, nullptr);
    EXPECT_EQ(r.szwAuxEquipModel, nullptr);
    EXPECT_EQ(r.nNumberOfTestPoints, 0);  // the rows are read separately
  }
  // Each record owns its own copy of the serial. One shared string would be freed twice, here by
  // ~Records and in a host by whoever releases the two records.
  EXPECT_NE(records.as_found.Results.szwAuxEquipSerialNum, records.as_left.Results.szwAuxEquipSerialNum);
}

struct UnitsCase {
  const char* name;
  std::string heading;
  int record_type;
  std::int32_t output_units, input_units;
  bool rest_read;  // ambient temperature, date and sensor serial
};

class HeadingUnitsTest : public ResultHeaderTest, public ::testing::WithParamInterface<UnitsCase> {};

// The header is filled in the order ranges, units, then the rest. An unknown unit stops it there
// and the status is still FCI_OK, so the fields not reached keep their markers. With "DUT mA" and
// an unknown input unit the output stays 39, the input is 252 and the temperature is
// ResultNoValue.
TEST_P(HeadingUnitsTest, UnitWordsBecomeUnitCodesOrEndTheReading) {
  const UnitsCase& c = GetParam();
  Store("PT-101", ProcedureText("PT-101"));
  ResultText file;
  file.heading = c.heading;
  file.record_type = c.record_type;
  Records records;
  ASSERT_EQ(ReadHeader(file, records), FCI_OK);
  const auto& r = records.as_found.Results;
  EXPECT_EQ(r.nOutputRangeUnits, c.output_units);
  EXPECT_EQ(r.nInputRangeUnits, c.input_units);
  EXPECT_EQ(r.dOutputUpperRangeValue, 20.0);  // the ranges come before the units
  EXPECT_EQ(r.nRelationship, FCI_RELTYPE_LINEAR);
  EXPECT_EQ(r.dAmbientTemperature, c.rest_read ? 23.5 : ResultNoValue);
  EXPECT_EQ(r.nAmbientTemperatureUnits, c.rest_read ? 32 : ResultNoUnit);
  EXPECT_EQ(r.TestDate.wYear, c.rest_read ? 2003 : 0);
  EXPECT_EQ(r.szwAuxEquipSerialNum == nullptr, !c.rest_read);
  EXPECT_EQ(records.as_left.Results.nInputRangeUnits, c.input_units);
}

// For record type 1 both units come from the input column, hence 6 and 6. A bare inH2O is no
// label, since the table has only forms with a reference temperature, and so it ends the reading
// on either side.
INSTANTIATE_TEST_SUITE_P(Headings, HeadingUnitsTest,
                         ::testing::Values(UnitsCase{"MilliampereAndPsi", "DUT mA\tSTD psi", 0, 39, 6, true},
                                           UnitsCase{"RecordTypeOneBothInput", "DUT mA\tSTD psi", 1, 6, 6, true},
                                           UnitsCase{"WaterColumnAt20C", "DUT mA\tSTD inH2O 20C", 0, 39, 1, true},
                                           UnitsCase{"FeetOfWater", "DUT mA\tSTD ftH2O 20C", 0, 39, 3, true},
                                           UnitsCase{"VoltIsTheVoltRow", "DUT V\tSTD psi", 0, 58, 6, true},
                                           UnitsCase{"UnknownOutputUnit", "DUT inH2O\tSTD psi", 0, 252, 252, false},
                                           UnitsCase{"CapitalsAreNotALabel", "DUT PSI\tSTD psi", 0, 252, 252, false},
                                           UnitsCase{"UnknownInputUnit", "DUT mA\tSTD inH2O", 0, 39, 252, false},
                                           UnitsCase{"NoHeading", "", 0, 252, 252, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// A millivolt output is read and labelled in volts, and comes back in volts: range, unit and
// readings agree. The TA= line's fifth value is not used, whatever it holds.
TEST_F(ResultHeaderTest, AnOutputReadInVoltsComesBackInVolts) {
  for (const char* spare : {"0", "36", "58", "-36"}) {
    SCOPED_TRACE(spare);
    store_->EraseAll();
    // The spare text goes in as the fifth value. Codes 36 and 58 are the two voltage rows, so a
    // reader that took the unit from here would give 36 in one round; the heading's V must give 58
    // in all four.
    Store("PT-101", ProcedureText("PT-101", std::string("TA=0.00,0.025,0.00,100.00,") + spare + ",0,0.50"));
    ResultText file;
    file.heading = "DUT V\tSTD psi(G)\tERROR %SPAN";
    file.rows = {{"0.012", "50.000"}};
    Records records;
    ASSERT_EQ(ReadHeader(file, records), FCI_OK);
    const std::string text = file.Text();
    for (tagFCIRESULT* record : {&records.as_found, &records.as_left}) {
      const auto& r = record->Results;
      EXPECT_EQ(r.nOutputRangeUnits, 58);
      EXPECT_EQ(r.dOutputLowerRangeValue, 0.0);
      EXPECT_EQ(r.dOutputUpperRangeValue, static_cast<double>(0.025f));
      // Reading the rows needs a record whose type is set and whose header fields are already
      // filled, as ReadHeader has left it; it adds the points and leaves the unit and range
      // checked above in place.
      ASSERT_EQ(CResultReader::ReadResultPoints(text.data(), text.data() + text.size() - 1, 0, record), FCI_OK);
      EXPECT_EQ(r.adOutput[0], 0.012);
      EXPECT_EQ(r.adInput[0], 50.0);
    }
  }
}

// In the second case the TA= line holds readable ranges, 4 to 20, and only the relation 3 is
// refused. ReadProcedureRanges keeps such ranges in its own record, but the header reading passes
// none of them on: both results hold just the markers.
TEST_F(ResultHeaderTest, ProcedureFailureLeavesTheRecordsCleared) {
  struct Case {
    const char* procedure;  // null: not in the instrument
    tagFCISTATUS status;
  };
  for (const Case& c : {Case{nullptr, FCI_COMM_ERROR}, Case{"TA=4,20,0,100,0,3,0.5\r", FCI_ERR_RELATION}}) {
    store_->EraseAll();
    if (c.procedure != nullptr) Store("PT-101", c.procedure);
    Records records;
    EXPECT_EQ(ReadHeader(ResultText{}, records), c.status);
    EXPECT_EQ(records.as_found.Results.dOutputLowerRangeValue, ResultNoValue);
    EXPECT_EQ(records.as_left.Results.nRelationship, ResultNoUnit);
    EXPECT_EQ(records.as_found.Results.szwAuxEquipSerialNum, nullptr);
  }
}

}  // namespace
}  // namespace uploadtest
