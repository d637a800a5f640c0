// The result file reader on texts held in memory: header keys, headings and units, dates,
// temperatures, sensor serials and rows, and that no reader looks past the last byte.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/case_name.h"
#include "upload/result_reader.h"
#include "upload/result_text.h"

namespace {

using R = CResultReader;
using testsupport::PrintTo;  // table cases print their name

// A text range over a string, without its terminating zero.
struct Text {
  // The last pointer is the final byte itself, so the string may not be empty. Only pointers are
  // kept: the string must outlive them, while the Text may be a temporary, as in most calls below.
  explicit Text(const std::string& s) : first(s.data()), last(s.data() + s.size() - 1) {}
  const char* first;
  const char* last;
};

// The tail of a result file: the table with the given heading line and rows.
std::string Table(const std::string& heading, const std::string& rows, int record_type = 0, int points = 3) {
  // The heading is the line after RECORD TYPE, a ruler line follows it and then come the rows. The
  // point count is written as given and not taken from the rows, so a case can announce more or
  // fewer rows than it holds.
  return "NO. OF POINTS\t" + std::to_string(points) + "\r\nRECORD TYPE\t" + std::to_string(record_type) + "\r\n" +
         heading + "\r\n--------\t--------\t--------\r\n" + rows;
}

// The common sample that other tests cut short, change or read whole. Its three rows match the
// default count of Table, and a line follows the table, so the end of the rows is not the end of
// the text.
const std::string kResultFile =
    "FILENAME\tPT-101.1\r\n"
    "INSTRUMENT\tHVC740 74012345\r\n"
    "DUT S/N\tSN-4711\r\n"
    "USER ID\tJ.SMITH\r\n"
    "DATE:\t25/12/2003\r\n"
    "TIME:\t14:05\r\n"
    "AMBIENT TEMP\t23.5 C\r\n"
    "PRESSURE EXT\tEXT (AB1234 )\r\n" +
    Table("DUT mA\tSTD psi(G)\tERROR %SPAN",
          "4.000\t0.000\t0.00\r\n12.010\t50.000\t0.06\r\n19.990\t100.000\t-0.06\r\n") +
    "RESULT\tPASS\r\n";

// An exponent field of 1 and a zero fraction make 2 to the power -1022. The marker differs from
// 0.0, so a range that really begins at 0 can be told from one that was not read.
TEST(ResultMarkers, AreTheSmallestNormalDoubleAndCode252) {
  EXPECT_EQ(std::bit_cast<std::uint64_t>(ResultNoValue), 0x0010000000000000u);
  EXPECT_EQ(ResultNoUnit, 252);
}

// In found, 0 means the value was copied and 1 that it was not. The size is the one told to the
// reader and may be smaller than the real buffer, which lets a case test the limit.
struct KeyCase {
  const char* name;
  std::string text;
  const char* key;
  std::size_t size;
  int found;
  const char* value;
};

class FindKeyValueTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(FindKeyValueTest, GivesTheValueAfterTheLastTabOfTheKeysLine) {
  const KeyCase& c = GetParam();
  char buffer[32];
  // With no zero byte in the buffer beforehand, a value left without its terminator shows up in
  // the comparison, and so does a failed search that does not empty the buffer.
  std::memset(buffer, 'x', sizeof buffer);
  const Text text(c.text);
  EXPECT_EQ(R::FindKeyValue(text.first, text.last, c.key, buffer, c.size), c.found);
  // With size 0 there is no room for even a terminator, so the buffer is still all x and may not
  // be read as a string.
  if (c.size > 0) {
    EXPECT_STREQ(buffer, c.value);
  }
}

// The terminator needs its place: of a buffer of 9, eight characters fit and nine are refused, not
// cut. The value has to end in a carriage return, so a line feed alone is not enough, and an empty
// value counts as not found.
INSTANTIATE_TEST_SUITE_P(
    Keys, FindKeyValueTest,
    ::testing::Values(KeyCase{"FirstOccurrenceWins", "K\tone\r\nK\ttwo\r\n", "K", 10, 0, "one"},
                      KeyCase{"LastTabOfTheLine", "K\tx\ty\r\n", "K", 10, 0, "y"},
                      // A key is the text a line begins with, up to its TAB: a device tag in
                      // the FILENAME value may hold a key's name, spaces and all.
                      KeyCase{"KeyInsideALineIsNotTheKey", "see K\tv\r\n", "K", 10, 1, ""},
                      KeyCase{"KeyInsideAnEarlierValue", "FILENAME\tK.1\r\nK\tv\r\n", "K", 10, 0, "v"},
                      KeyCase{"LongerKeyThatBeginsWithIt", "KEY\tw\r\nK\tv\r\n", "K", 10, 0, "v"},
                      KeyCase{"LineBeginsAfterALoneCarriageReturn", "L\tw\rK\tv\r\n", "K", 10, 0, "v"},
                      KeyCase{"CaseCounts", "k\tv\r\n", "K", 10, 1, ""},
                      KeyCase{"LineWithoutTab", "K v\r\nL\tw\r\n", "K", 10, 1, ""},
                      KeyCase{"TabOnTheLineBeforeDoesNotCount", "L\tw\r\nK v\r\n", "K", 10, 1, ""},
                      KeyCase{"EmptyValue", "K\t\r\n", "K", 10, 1, ""},
                      KeyCase{"ValueAsLongAsTheBuffer", "K\t123456789\r\n", "K", 9, 1, ""},
                      KeyCase{"ValueOneShorterThanTheBuffer", "K\t12345678\r\n", "K", 9, 0, "12345678"},
                      KeyCase{"NoCarriageReturn", "K\tv\n", "K", 10, 1, ""},
                      KeyCase{"KeyIsTheLastText", "x\tK", "K", 10, 1, ""},
                      KeyCase{"KeyEndsTheText", "L\tw\r\nK", "K", 10, 1, ""},
                      KeyCase{"KeyAbsent", "L\tv\r\n", "K", 10, 1, ""}, KeyCase{"NoBuffer", "K\tv\r\n", "K", 0, 1, ""}),
    [](const auto& p) { return std::string(p.param.name); });

// The length limit applies to the value before it is cut. Eighteen letters and ".1" make 20
// characters and pass; nineteen letters make 21 and fail, although the name without its ending
// would be shorter. A value with no dot fails and leaves an empty name.
TEST(HeaderValues, FileNameIsCutAtItsLastDot) {
  char name[R::kFileNameSize];
  const std::string dotted = "FILENAME\tA.B.1\r\n";
  ASSERT_EQ(R::ReadFileName(Text(dotted).first, Text(dotted).last, name), 0);
  EXPECT_STREQ(name, "A.B");
  const std::string plain = "FILENAME\tPT-101\r\n";
  EXPECT_EQ(R::ReadFileName(Text(plain).first, Text(plain).last, name), 1);
  EXPECT_STREQ(name, "");
  const std::string too_long = "FILENAME\tABCDEFGHIJKLMNOPQRS.1\r\n";  // 20 characters fit, 21 do not
  EXPECT_EQ(R::ReadFileName(Text(too_long).first, Text(too_long).last, name), 1);
  const std::string longest = "FILENAME\tABCDEFGHIJKLMNOPQR.1\r\n";
  ASSERT_EQ(R::ReadFileName(Text(longest).first, Text(longest).last, name), 0);
  EXPECT_STREQ(name, "ABCDEFGHIJKLMNOPQR");
}

TEST(HeaderValues, SerialTechnicianAndRecordType) {
  const Text text(kResultFile);
  char serial[R::kDeviceSerialSize];
  char technician[R::kTechnicianSize];
  // Starts at 7 so that the 0 expected below can only come from the file.
  std::int32_t record_type = 7;
  ASSERT_EQ(R::ReadDeviceSerial(text.first, text.last, serial), 0);
  EXPECT_STREQ(serial, "SN-4711");
  ASSERT_EQ(R::ReadTechnician(text.first, text.last, technician), 0);
  EXPECT_STREQ(technician, "J.SMITH");
  ASSERT_EQ(R::ReadRecordType(text.first, text.last, &record_type), 0);
  EXPECT_EQ(record_type, 0);

  const std::string negative = "RECORD TYPE\t -1\r\n";
  ASSERT_EQ(R::ReadRecordType(Text(negative).first, Text(negative).last, &record_type), 0);
  EXPECT_EQ(record_type, -1);
  const std::string long_serial = "DUT S/N\t" + std::string(25, 'S') + "\r\n";
  // A device serial that does not fit is refused with 1, unlike the sensor serial, which is cut to
  // its first 20 characters.
  EXPECT_EQ(R::ReadDeviceSerial(Text(long_serial).first, Text(long_serial).last, serial), 1);
  // A record type is one number to its end.
  for (const char* spoiled : {"RECORD TYPE\t0x\r\n", "RECORD TYPE\t1 0\r\n", "RECORD TYPE\t-\r\n"}) {
    const std::string line = spoiled;
    // The 2 says that the line is there but its value is no number; 1 is the answer for a value
    // that is absent or does not fit.
    EXPECT_EQ(R::ReadRecordType(Text(line).first, Text(line).last, &record_type), 2) << line;
  }
}

// A result file is whole when its last line ends and its FILENAME is the file asked for.
TEST(HeaderValues, AWholeResultFileEndsItsLastLineAndNamesTheFileAskedFor) {
  // The name must match to its end: PT-10 is a beginning of PT-101.1 and is still refused.
  EXPECT_TRUE(R::IsWholeResultFile(Text(kResultFile).first, Text(kResultFile).last, "PT-101.1"));
  EXPECT_FALSE(R::IsWholeResultFile(Text(kResultFile).first, Text(kResultFile).last, "PT-101.2"));
  EXPECT_FALSE(R::IsWholeResultFile(Text(kResultFile).first, Text(kResultFile).last, "PT-10"));
  // Only the final line feed is missing here, so a carriage return alone does not close the last
  // line.
  const std::string without_line_feed = kResultFile.substr(0, kResultFile.size() - 1);
  EXPECT_FALSE(R::IsWholeResultFile(Text(without_line_feed).first, Text(without_line_feed).last, "PT-101.1"));
  // Leaves the text ending in PA, a transfer cut in the middle of PASS.
  const std::string cut_mid_line = kResultFile.substr(0, kResultFile.size() - 4);
  EXPECT_FALSE(R::IsWholeResultFile(Text(cut_mid_line).first, Text(cut_mid_line).last, "PT-101.1"));
  const std::string without_name = kResultFile.substr(kResultFile.find("INSTRUMENT"));
  EXPECT_FALSE(R::IsWholeResultFile(Text(without_name).first, Text(without_name).last, "PT-101.1"));
}

// A FILENAME value that holds a key the lines after it give (upload_walk_test.cpp has the keys
// a stored name can hold, read through the instrument).
TEST(HeaderValues, AKeyInTheFileNameHidesNoValue) {
  for (const std::string key : {"DUT S/N", "DATE:", "TIME:", "NO. OF POINTS"}) {
    std::string file = kResultFile;
    // The six characters of PT-101 are replaced, so the first line becomes, for example, FILENAME,
    // a TAB and "DUT S/N.1". The name read back is the key itself, and the later line of that key
    // must still give its own value.
    file.replace(file.find("PT-101"), 6, key);
    // Taken after the replacement, which may move the string's characters and leave earlier
    // pointers dangling.
    const Text text(file);
    char name[R::kFileNameSize];
    EXPECT_EQ(R::ReadFileName(text.first, text.last, name), 0) << key;
    EXPECT_EQ(name, key);
    char serial[R::kDeviceSerialSize];
    EXPECT_EQ(R::ReadDeviceSerial(text.first, text.last, serial), 0) << key;
    EXPECT_STREQ(serial, "SN-4711") << key;
    SYSTEMTIME date{};
    EXPECT_EQ(R::ReadTestDate(text.first, text.last, &date), 0) << key;
    EXPECT_EQ(date.wDay, 25) << key;
    EXPECT_EQ(date.wHour, 14) << key;
    EXPECT_EQ(date.wMinute, 5) << key;
    tagFCIRESULT result{};
    // The reader fills rows only into a proportional result. The record was zeroed at its
    // declaration, so it needs no ClearResult first.
    result.ResultType = FCI_TYPE_PROPORTIONAL;
    EXPECT_EQ(R::ReadResultPoints(text.first, text.last, 0, &result), FCI_OK) << key;
    EXPECT_EQ(result.Results.nNumberOfTestPoints, 3) << key;
    EXPECT_EQ(result.Results.adInput[2], 100.0) << key;
  }
}

struct DateCase {
  const char* name;
  std::string lines;
  int result;
  int year, month, day, hour, minute;
};

class TestDateTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(TestDateTest, ReadsDayMonthYearAndHourMinute) {
  const DateCase& c = GetParam();
  SYSTEMTIME date;
  // Every word starts as 0xFFFF, so the weekday, seconds and milliseconds are zero afterwards only
  // if the reader writes them, as it does even when the file has no TIME line.
  std::memset(&date, 0xFF, sizeof date);
  EXPECT_EQ(R::ReadTestDate(Text(c.lines).first, Text(c.lines).last, &date), c.result);
  if (c.result != 0) return;  // the caller does not use a date that failed
  EXPECT_EQ(date.wYear, c.year);
  EXPECT_EQ(date.wMonth, c.month);
  EXPECT_EQ(date.wDay, c.day);
  EXPECT_EQ(date.wHour, c.hour);
  EXPECT_EQ(date.wMinute, c.minute);
  EXPECT_EQ(date.wDayOfWeek, 0);
  EXPECT_EQ(date.wSecond, 0);
  EXPECT_EQ(date.wMilliseconds, 0);
}

// A bad TIME spoils the whole date, while a missing one gives 00:00. Seconds are dropped but still
// have to be a number, so 14:05:3x fails. The year is taken as written, 03 giving 3 and not 2003,
// and a year of six digits is refused.
INSTANTIATE_TEST_SUITE_P(
    Dates, TestDateTest,
    ::testing::Values(DateCase{"DateAndTime", "DATE:\t25/12/2003\r\nTIME:\t14:05\r\n", 0, 2003, 12, 25, 14, 5},
                      DateCase{"TwoDigitYearAsWritten", "DATE:\t25/12/03\r\n", 0, 3, 12, 25, 0, 0},
                      DateCase{"SecondsIgnored", "DATE:\t1/2/2024\r\nTIME:\t14:05:30\r\n", 0, 2024, 2, 1, 14, 5},
                      DateCase{"TimeWithoutColon", "DATE:\t25/12/2003\r\nTIME:\t14.05\r\n", 2, 0, 0, 0, 0, 0},
                      DateCase{"OneSlash", "DATE:\t25/12\r\n", 2, 0, 0, 0, 0, 0},
                      DateCase{"LetterInTheDay", "DATE:\t2x/12/2003\r\n", 2, 0, 0, 0, 0, 0},
                      DateCase{"YearRunIntoTheNextValue", "DATE:\t25/12/200314\r\n", 2, 0, 0, 0, 0, 0},
                      DateCase{"LetterInTheMinutes", "DATE:\t25/12/2003\r\nTIME:\t14:0s\r\n", 2, 0, 0, 0, 0, 0},
                      DateCase{"LetterInTheSeconds", "DATE:\t25/12/2003\r\nTIME:\t14:05:3x\r\n", 2, 0, 0, 0, 0, 0},
                      DateCase{"NoDate", "TIME:\t14:05\r\n", 1, 0, 0, 0, 0, 0}),
    [](const auto& p) { return std::string(p.param.name); });

struct TemperatureCase {
  const char* name;
  std::string value;
  int result;
  double temperature;
  std::int32_t unit;
};

class AmbientTemperatureTest : public ::testing::TestWithParam<TemperatureCase> {};

// The values are compared only after a success; the test after the table covers what a missing
// line leaves behind.
TEST_P(AmbientTemperatureTest, NumberSpaceAndAUnitEndingInCOrF) {
  const TemperatureCase& c = GetParam();
  const std::string line = "AMBIENT TEMP\t" + c.value + "\r\n";
  double temperature = 0;
  std::int32_t unit = 0;
  EXPECT_EQ(R::ReadAmbientTemperature(Text(line).first, Text(line).last, &temperature, &unit), c.result);
  if (c.result == 0) {
    EXPECT_DOUBLE_EQ(temperature, c.temperature);
    EXPECT_EQ(unit, c.unit);
  }
}

// Only the unit's last letter decides, C giving 32 and F giving 33, so DEGF is accepted. The nine
// characters of "74.3 DEGF" fit and the ten of "12345678 C" do not. A wrong layout gives 2,
// whereas a unit with another ending, such as K, gives 1.
INSTANTIATE_TEST_SUITE_P(Temperatures, AmbientTemperatureTest,
                         ::testing::Values(TemperatureCase{"Celsius", "23.5 C", 0, 23.5, 32},
                                           TemperatureCase{"Fahrenheit", "74.3 DEGF", 0, 74.3, 33},
                                           TemperatureCase{"Negative", "-5 C", 0, -5.0, 32},
                                           TemperatureCase{"NoSpace", "23.5C", 2, 0, 0},
                                           TemperatureCase{"NumberRunIntoLetters", "23.5x C", 2, 0, 0},
                                           TemperatureCase{"NoNumber", " C", 2, 0, 0},
                                           TemperatureCase{"Kelvin", "296 K", 1, 0, 0},
                                           TemperatureCase{"TooLong", "12345678 C", 1, 0, 0}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(AmbientTemperature, MissingLeavesTheMarkers) {
  const std::string text = "DATE:\t25/12/2003\r\n";
  // Both start at 1, so the markers can only have been written by the failing call: the caller
  // gets defined values even without the line.
  double temperature = 1;
  std::int32_t unit = 1;
  EXPECT_EQ(R::ReadAmbientTemperature(Text(text).first, Text(text).last, &temperature, &unit), 1);
  EXPECT_EQ(temperature, ResultNoValue);
  EXPECT_EQ(unit, ResultNoUnit);
}

struct SensorCase {
  const char* name;
  std::string text;
  int result;
  const char* serial;
};

class SensorSerialTest : public ::testing::TestWithParam<SensorCase> {};

TEST_P(SensorSerialTest, IsTheWordAfterTheBracket) {
  const SensorCase& c = GetParam();
  // The old text must be gone after a failure too, so that a caller cannot take a previous serial
  // for this file's.
  char serial[R::kSensorSerialSize] = "stale";
  EXPECT_EQ(R::ReadSensorSerial(Text(c.text).first, Text(c.text).last, serial), c.result);
  EXPECT_STREQ(serial, c.serial);
}

// The word runs from the bracket to a space or the line's end, which is why a closing bracket with
// no space before it stays in the serial. The bracket has to follow the key on its own line. No
// key gives 1; a key without a complete serial gives 2.
INSTANTIATE_TEST_SUITE_P(
    Sensors, SensorSerialTest,
    ::testing::Values(SensorCase{"SpaceBeforeTheBracket", "PRESSURE EXT\tEXT (AB1234 )\r\n", 0, "AB1234"},
                      SensorCase{"BracketKeptAtLineEnd", "PRESSURE EXT\tEXT (AB1234)\r\n", 0, "AB1234)"},
                      SensorCase{"FirstTwentyCharacters", "PRESSURE EXT\t(" + std::string(25, 'Z') + " \r\n", 0,
                                 "ZZZZZZZZZZZZZZZZZZZZ"},
                      SensorCase{"BracketBeforeTheKeyDoesNotCount", "(X )\r\nPRESSURE EXT\tnone\r\n", 2, ""},
                      SensorCase{"TextEndsInTheSerial", "PRESSURE EXT\t(AB12", 2, ""},
                      SensorCase{"EmptySerial", "PRESSURE EXT\tEXT ( )\r\n", 2, ""},
                      // A bracket further down, as in a heading's psi(G), is not the sensor's.
                      SensorCase{"BracketOnALaterLine", "PRESSURE EXT\tEXT\r\nDUT mA\tSTD psi(G)\r\n", 2, ""},
                      // A device tag may hold the key and a bracket: the FILENAME line is not the sensor's.
                      SensorCase{"KeyInTheFileNameOnly", "FILENAME\tPRESSURE EXT (A.1\r\nUSER ID\tX\r\n", 1, ""},
                      SensorCase{"KeyInTheFileNameThenItsLine",
                                 "FILENAME\tPRESSURE EXT (A.1\r\nPRESSURE EXT\tEXT (AB1234 )\r\n", 0, "AB1234"},
                      SensorCase{"NoKey", "PRESSURE\t(AB12 )\r\n", 1, ""}),
    [](const auto& p) { return std::string(p.param.name); });

struct HeadingCase {
  const char* name;
  std::string heading;
  std::int32_t record_type;
  bool result;
  const char* output_unit;
  const char* input_unit;
};

class ColumnUnitsTest : public ::testing::TestWithParam<HeadingCase> {};

TEST_P(ColumnUnitsTest, TakesTheLastWordsOfTheHeadings) {
  const HeadingCase& c = GetParam();
  // The record type goes into the text as well as into the call, so the two agree in each case.
  const std::string text = Table(c.heading, "4.0\t0.0\r\n", c.record_type);
  char output_unit[R::kUnitWordSize] = "stale";
  char input_unit[R::kUnitWordSize] = "stale";
  // True says only that the layout is known and the heading line was reached. The unit words may
  // still be empty, so a caller has to look at them as well.
  EXPECT_EQ(R::ReadColumnUnits(Text(text).first, Text(text).last, c.record_type, output_unit, input_unit), c.result);
  EXPECT_STREQ(output_unit, c.output_unit);
  EXPECT_STREQ(input_unit, c.input_unit);
}

// A last word that begins with a digit takes the word before it along, so "STD inH2O 20C" gives
// inH2O 20C. The limits: a word of 20 characters is dropped for its own column only, but a heading
// of 60 characters, 14 of text and 46 spaces, loses both units. At 59 the heading is still read,
// and its last word is then x.
INSTANTIATE_TEST_SUITE_P(
    Headings, ColumnUnitsTest,
    ::testing::Values(
        HeadingCase{"OwnUnitPerColumn", "DUT mA\tSTD psi", 0, true, "mA", "psi"},
        HeadingCase{"RecordTypeOneUsesTheInputUnitTwice", "DUT mA\tSTD psi", 1, true, "psi", "psi"},
        HeadingCase{"BracketSuffixDropped", "DUT mA\tSTD psi(G)\tERROR %SPAN", 0, true, "mA", "psi"},
        HeadingCase{"ReferenceTemperatureTakenWithTheWordBefore", "DUT mA\tSTD inH2O 20C", 0, true, "mA", "inH2O 20C"},
        HeadingCase{"FourAndSixtyDegrees", "DUT inH2O 4C\tSTD inH2O 60F", 0, true, "inH2O 4C", "inH2O 60F"},
        HeadingCase{"DigitWordWithNothingBefore", "DUT mA\t 20C", 0, true, "mA", "20C"},
        HeadingCase{"FieldWithoutSpaceHasNoWord", "mA\tpsi", 0, true, "", ""},
        HeadingCase{"MissingInputColumn", "DUT mA", 0, true, "mA", ""},
        HeadingCase{"RecordTypeTwoLooksAtColumnEight", "DUT mA\t2\t3\t4\t5\t6\t7\tSTD bar", 2, true, "mA", "bar"},
        HeadingCase{"WordOfTwentyCharacters", "DUT ABCDEFGHIJKLMNOPQRST\tSTD psi", 0, true, "", "psi"},
        HeadingCase{"HeadingOfSixtyCharacters", "DUT mA\tSTD psi" + std::string(46, ' '), 0, true, "", ""},
        HeadingCase{"HeadingOfFiftyNineCharacters", "DUT mA\tSTD psi" + std::string(44, ' ') + "x", 0, true, "mA", "x"},
        HeadingCase{"UnknownRecordType", "DUT mA\tSTD psi", 3, false, "", ""}),
    [](const auto& p) { return std::string(p.param.name); });

// Without the RECORD TYPE line there is nothing to find the heading by, even when the heading is
// the first line of the text.
TEST(ColumnUnits, WithoutRecordTypeLineIsFalse) {
  const std::string text = "DUT mA\tSTD psi\r\n";
  char output_unit[R::kUnitWordSize];
  char input_unit[R::kUnitWordSize];
  EXPECT_FALSE(R::ReadColumnUnits(Text(text).first, Text(text).last, 0, output_unit, input_unit));
}

// A record as a host might pass it: proportional, every byte set.
tagFCIRESULT DirtyResult() {
  tagFCIRESULT result;
  std::memset(&result, 0x5A, sizeof result);
  // Has to follow the fill, because ClearResult goes by this field and leaves a result of another
  // type alone.
  result.ResultType = FCI_TYPE_PROPORTIONAL;
  return result;
}

TEST(ClearResult, MarksEveryProportionalFieldAsNotRead) {
  tagFCIRESULT result = DirtyResult();
  R::ClearResult(&result);
  const auto& r = result.Results;
  // Ranges and temperature get the marker, while the readings below get 0.0: for those the point
  // count says how many are valid.
  for (double value : {r.dInputLowerRangeValue, r.dInputUpperRangeValue, r.dOutputLowerRangeValue,
                       r.dOutputUpperRangeValue, r.dAmbientTemperature}) {
    EXPECT_EQ(value, ResultNoValue);
  }
  for (int code : {r.nInputRangeUnits, r.nOutputRangeUnits, r.nRelationship, r.nAmbientTemperatureUnits}) {
    EXPECT_EQ(code, ResultNoUnit);
  }
  EXPECT_EQ(r.nNumberOfTestPoints, 0);
  // 21 is the number of points the record has room for; all of them are looked at, whatever the
  // count says.
  for (int i = 0; i < 21; ++i) {
    EXPECT_EQ(r.adInput[i], 0.0);
    EXPECT_EQ(r.adOutput[i], 0.0);
  }
  const SYSTEMTIME zero{};
  EXPECT_EQ(std::memcmp(&r.TestDate, &zero, sizeof zero), 0);
  // The pointers held fill bytes before the call, so clearing can only overwrite them and never
  // free them. A caller that reuses a record has to free its strings first.
  EXPECT_EQ(r.szwAuxEquipManufacturer, nullptr);
  EXPECT_EQ(r.szwAuxEquipModel, nullptr);
  EXPECT_EQ(r.szwAuxEquipSerialNum, nullptr);
}

// A switch result has another type in ResultType, and its bytes must come back unchanged to the
// last one. A null pointer is accepted and does nothing.
TEST(ClearResult, LeavesASwitchResultAlone) {
  tagFCIRESULT result = DirtyResult();
  result.ResultType = FCI_TYPE_SWITCH;
  const tagFCIRESULT before = result;
  R::ClearResult(&result);
  R::ClearResult(nullptr);
  EXPECT_EQ(std::memcmp(&result, &before, sizeof result), 0);
}

// Each pair is output first and input second, the order of the columns in the file. The count is
// the one the file announces and can be larger than the number of rows read.
struct PointsCase {
  const char* name;
  std::string text;
  std::int32_t record_type;
  tagFCISTATUS status;
  int count;
  std::vector<std::pair<double, double>> rows;  // output, input of the rows read
};

class ResultPointsTest : public ::testing::TestWithParam<PointsCase> {};

TEST_P(ResultPointsTest, ReadsTheRowsOfTheLayout) {
  const PointsCase& c = GetParam();
  tagFCIRESULT result = DirtyResult();
  R::ClearResult(&result);
  EXPECT_EQ(R::ReadResultPoints(Text(c.text).first, Text(c.text).last, c.record_type, &result), c.status);
  EXPECT_EQ(result.Results.nNumberOfTestPoints, c.count);
  // Goes through all 21 places, so a row stored after a failure or beyond the announced count is
  // noticed as a value other than 0.0.
  for (std::size_t i = 0; i < 21; ++i) {
    const auto expected = i < c.rows.size() ? c.rows[i] : std::pair<double, double>{0.0, 0.0};
    EXPECT_DOUBLE_EQ(result.Results.adOutput[i], expected.first) << "row " << i;
    EXPECT_DOUBLE_EQ(result.Results.adInput[i], expected.second) << "row " << i;
  }
}

// Row 2 is "2.5", a TAB and "2". Output and input differ in every row, so swapped columns or a
// shifted row cannot pass; RowValues has to build the same numbers.
std::string Rows(int n) {
  std::string rows;
  for (int i = 0; i < n; ++i) rows += std::to_string(i) + ".5\t" + std::to_string(i) + "\r\n";
  return rows;
}

std::vector<std::pair<double, double>> RowValues(int n) {
  std::vector<std::pair<double, double>> values;
  for (int i = 0; i < n; ++i) values.emplace_back(i + 0.5, i);
  return values;
}

const std::string kHeading = "DUT mA\tSTD psi";

// The count is stored before the rows are read: 22 points give FCI_ERR_MAXPOINTS with a count of
// 22 and no row, so the count is no safe index without the status. A failing row keeps the rows
// before it, and its own output if that was read, as in 4.0 with an empty input. A row may have
// 249 characters and a number 49. Record type 8 takes the input from the fourth column.
INSTANTIATE_TEST_SUITE_P(
    Rows, ResultPointsTest,
    ::testing::Values(
        PointsCase{"ThreeRows", kResultFile, 0, FCI_OK, 3, {{4.0, 0.0}, {12.01, 50.0}, {19.99, 100.0}}},
        PointsCase{"RecordTypeOne", Table(kHeading, "4.000\t0.000\r\n", 1, 1), 1, FCI_OK, 1, {{4.0, 0.0}}},
        PointsCase{"EmptyInputField", Table(kHeading, "  4.000\t \t\r\n", 0, 1), 0, FCI_FAILED, 1, {{4.0, 0.0}}},
        PointsCase{"SpacesBeforeEachNumber", Table(kHeading, "  4.000\t  7.5\r\n", 0, 1), 0, FCI_OK, 1, {{4.0, 7.5}}},
        PointsCase{"TwentyOnePoints", Table(kHeading, Rows(21), 0, 21), 0, FCI_OK, 21, RowValues(21)},
        PointsCase{"TwentyTwoPoints", Table(kHeading, Rows(22), 0, 22), 0, FCI_ERR_MAXPOINTS, 22, {}},
        PointsCase{"NoPointsReadsNoRow", Table(kHeading, "garbage", 0, 0), 0, FCI_OK, 0, {}},
        PointsCase{"RowsAfterTheCountNotLookedAt", Table(kHeading, "1\t2\r\nbad\r\n", 0, 1), 0, FCI_OK, 1, {{1, 2}}},
        PointsCase{"RowWithoutTab", Table(kHeading, "4.000\r\n", 0, 1), 0, FCI_FAILED, 1, {{4.0, 0.0}}},
        PointsCase{"EmptyRowKeepsTheRowsBefore", Table(kHeading, "1\t2\r\n\r\n", 0, 2), 0, FCI_FAILED, 2, {{1, 2}}},
        PointsCase{"RowWithoutCarriageReturn", Table(kHeading, "1\t2\r\n3\t4", 0, 2), 0, FCI_FAILED, 2, {{1, 2}}},
        PointsCase{"TextEndsAfterACarriageReturn", Table(kHeading, "1\t2\r", 0, 2), 0, FCI_FAILED, 2, {{1, 2}}},
        // A reading is one number to its end: no invented (0, 0) point, no 3.991 from 3.991abc.
        PointsCase{"NotANumberFailsTheFile", Table(kHeading, "abc\txyz\r\n", 0, 1), 0, FCI_FAILED, 1, {}},
        PointsCase{"NumberRunIntoLetters", Table(kHeading, "3.991abc\t0.000\r\n", 0, 1), 0, FCI_FAILED, 1, {}},
        PointsCase{"TwoNumbersInAField", Table(kHeading, "4.0 12\t0.000\r\n", 0, 1), 0, FCI_FAILED, 1, {}},
        PointsCase{"SpacesAfterANumber", Table(kHeading, "4.000  \t7.5 \r\n", 0, 1), 0, FCI_OK, 1, {{4.0, 7.5}}},
        PointsCase{"RowOf249Characters",
                   Table(kHeading, "1\t2" + std::string(246, ' ') + "\r\n", 0, 1),
                   0,
                   FCI_OK,
                   1,
                   {{1, 2}}},
        PointsCase{
            "RowOf250Characters", Table(kHeading, "1\t2" + std::string(247, ' ') + "\r\n", 0, 1), 0, FCI_FAILED, 1, {}},
        PointsCase{"NumberOf49Characters",
                   Table(kHeading, "1\t" + std::string(48, '0') + "7\r\n", 0, 1),
                   0,
                   FCI_OK,
                   1,
                   {{1, 7}}},
        PointsCase{"NumberOf50Characters",
                   Table(kHeading, "1\t" + std::string(49, '0') + "7\r\n", 0, 1),
                   0,
                   FCI_FAILED,
                   1,
                   {{1, 0}}},
        PointsCase{"RecordTypeEightPassesFourLines",
                   "NO. OF POINTS\t1\r\nRECORD TYPE\t8\r\nh\r\nh\r\nh\r\n1\t-\t-\t9\r\n",
                   8,
                   FCI_OK,
                   1,
                   {{1, 9}}},
        PointsCase{"TooFewLinesBeforeTheRows", "NO. OF POINTS\t1\r\nRECORD TYPE\t0\r\nh\r\n", 0, FCI_FAILED, 1, {}},
        PointsCase{"UnknownRecordType", Table(kHeading, "1\t2\r\n", 3, 1), 3, FCI_FAILED, 1, {}},
        PointsCase{"NoPointCount", "RECORD TYPE\t0\r\nh\r\nh\r\n1\t2\r\n", 0, FCI_FAILED, 0, {}},
        PointsCase{
            "PointCountNotANumber", "NO. OF POINTS\t1x\r\nRECORD TYPE\t0\r\nh\r\nh\r\n1\t2\r\n", 0, FCI_FAILED, 0, {}},
        PointsCase{"NoRecordTypeLine", "NO. OF POINTS\t1\r\nh\r\nh\r\n1\t2\r\n", 0, FCI_FAILED, 1, {}}),
    [](const auto& p) { return std::string(p.param.name); });

// Every reader, given every prefix of a result file in a block of exactly that size, stays
// within the block (the sanitizer build reports any byte read beyond it).
TEST(ReaderBounds, NoReaderLooksPastTheLastByte) {
  // Begins at 1 because an empty block would have no last byte to point to. Each length cuts the
  // file at another place, inside keys, numbers and line ends alike.
  for (std::size_t length = 1; length <= kResultFile.size(); ++length) {
    // A block of exactly this size holds no terminator, so a reader that treats the text as a C
    // string runs off its end at once.
    const auto block = std::make_unique<char[]>(length);
    std::memcpy(block.get(), kResultFile.data(), length);
    const char* first = block.get();
    const char* last = first + length - 1;
    char name[R::kFileNameSize];
    char serial[R::kDeviceSerialSize];
    char technician[R::kTechnicianSize];
    char sensor[R::kSensorSerialSize];
    char output_unit[R::kUnitWordSize];
    char input_unit[R::kUnitWordSize];
    std::int32_t record_type = 0;
    double temperature = 0;
    std::int32_t unit = 0;
    SYSTEMTIME date{};
    tagFCIRESULT result = DirtyResult();
    // The fill bytes must be gone before the rows are read, as in a real reading, since
    // ReadResultPoints does not write every field.
    R::ClearResult(&result);
    // The answers of these readers are dropped: they change with the cut, and what counts here is
    // only which bytes are touched.
    static_cast<void>(R::ReadFileName(first, last, name));
    static_cast<void>(R::ReadDeviceSerial(first, last, serial));
    static_cast<void>(R::ReadTechnician(first, last, technician));
    static_cast<void>(R::ReadRecordType(first, last, &record_type));
    static_cast<void>(R::ReadAmbientTemperature(first, last, &temperature, &unit));
    static_cast<void>(R::ReadTestDate(first, last, &date));
    static_cast<void>(R::ReadSensorSerial(first, last, sensor));
    static_cast<void>(R::ReadColumnUnits(first, last, 0, output_unit, input_unit));
    const tagFCISTATUS status = R::ReadResultPoints(first, last, 0, &result);
    // The rows are complete as soon as the carriage return of the last one is there. find gives
    // the place just after that row's line feed, so a text one byte shorter lacks only the line
    // feed and is still accepted, while one more byte less cuts off the carriage return and fails.
    EXPECT_EQ(status == FCI_OK, length + 1 >= kResultFile.find("RESULT")) << "length " << length;
    EXPECT_FALSE(upload_text::IsErrorAnswer(first, last));
  }
}

// The whole mark has to lie within the nine bytes: after five other characters !RE= ends on the
// ninth and is found, after six it ends on the tenth and is not. A text that stops at !RE is no
// error answer.
TEST(ErrorAnswer, IsFoundInTheFirstNineBytesOnly) {
  for (const auto& [text, expected] : std::initializer_list<std::pair<std::string, bool>>{
           {"!RE=20\r\n", true}, {"xxxxx!RE=\r\n", true}, {"xxxxxx!RE=\r\n", false}, {"!RE", false}}) {
    EXPECT_EQ(upload_text::IsErrorAnswer(Text(text).first, Text(text).last), expected) << text;
  }
}

// These readers stop at the first character that does not belong to the number and give 0 when
// there is none, so they cannot report a spoiled value. Too large an integer is held at
// 2147483647, too small a real becomes 0, and 1e300 becomes infinity in single precision.
TEST(Numbers, ReadAsAtoiAndAtofDo) {
  EXPECT_EQ(upload_text::ReadInteger("  -12abc"), -12);
  EXPECT_EQ(upload_text::ReadInteger("x1"), 0);
  EXPECT_EQ(upload_text::ReadInteger("99999999999"), 2147483647);
  EXPECT_DOUBLE_EQ(upload_text::ReadReal(" +1.5e2x"), 150.0);
  EXPECT_DOUBLE_EQ(upload_text::ReadReal("-0.25"), -0.25);
  EXPECT_DOUBLE_EQ(upload_text::ReadReal("abc"), 0.0);
  EXPECT_DOUBLE_EQ(upload_text::ReadReal("1e-999"), 0.0);
  EXPECT_EQ(upload_text::ToSingle(upload_text::ReadReal("1e300")), std::numeric_limits<float>::infinity());
  EXPECT_EQ(static_cast<double>(upload_text::ToSingle(upload_text::ReadReal("0.10"))), 0.10000000149011612);
}

// The strict readers allow spaces around the number but nothing else after it, and they write the
// result only on success. A hexadecimal form such as 0x10 is accepted, while an exponent without
// digits, as in 1e, is not.
TEST(Numbers, AWholeNumberIsANumberToItsEnd) {
  double real = 7.0;
  std::int32_t integer = 7;
  for (const char* whole : {"3.991", " -0.25 ", "+1.5e2", "0x10", "12"}) {
    EXPECT_TRUE(upload_text::ReadWholeReal(whole, &real)) << whole;
  }
  // The value of the last text in the loop, which shows that a success does store its number.
  EXPECT_DOUBLE_EQ(real, 12.0);
  for (const char* spoiled : {"3.991abc", "3991.", "", " ", "1 2", "--1", "abc", "1e", "4,0"}) {
    // Set again in each round, because "3991." succeeds and would otherwise leave 3991 for the
    // check of the next failing text.
    real = 7.0;
    // "3991." is a number: a lost digit leaves one that only the listed size can show.
    const bool expected = std::string(spoiled) == "3991.";
    EXPECT_EQ(upload_text::ReadWholeReal(spoiled, &real), expected) << spoiled;
    if (!expected) {
      EXPECT_EQ(real, 7.0) << spoiled;
    }
  }
  EXPECT_TRUE(upload_text::ReadWholeInteger(" -12 ", &integer));
  EXPECT_EQ(integer, -12);
  for (const char* spoiled : {"-12abc", "1.0", "", "+", "1 2"}) {
    EXPECT_FALSE(upload_text::ReadWholeInteger(spoiled, &integer)) << spoiled;
  }
  // Still the -12 of the one success: five failed readings have left it alone.
  EXPECT_EQ(integer, -12);
}

}  // namespace
