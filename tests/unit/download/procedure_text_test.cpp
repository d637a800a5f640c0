/*
 * Turns tag definitions into the procedure text sent to the instrument and checks the result line
 * by line. A test changes a TagFixture, Build hands its records to
 * CTagTranslator::BuildProcedureText, and the text is then read from a shared buffer, whole or
 * split into lines. A successful build also allocates the location string, which the fixture owns
 * and which has to be freed before the next build. Refusals are checked from the other side: the
 * buffer must be zeroed and the location pointer left as it was. AppendLine, the bounded append,
 * is tested on its own at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "download/tag_translator.h"
#include "platform/clock.h"
#include "platform/task_memory.h"
#include "tests/support/pressure_tag.h"

namespace {

// Both the length of buffer_ and the size Build reports by default. A test may report less, but
// never more, since the translator would then be told of bytes that do not exist.
constexpr int kBufferSize = 50000;

class ProcedureText : public ::testing::Test {
 protected:
  // The buffer starts as 'x' and not as zeros, so that bytes the translator never touched can be
  // told from bytes it cleared. The model name has no IS in it, because such a model is refused
  // when the calibrator is to power the loop.
  ProcedureText() : buffer_(kBufferSize, 'x') { translator_.SetInstrumentIdentity("1234", "Varek", "HVC740"); }
  // Whatever location_ holds at the end is freed here, so a test that points it at other memory
  // must set it back to null first.
  ~ProcedureText() override {
    if (location_ != nullptr) CoTaskMemFree(location_);
  }

  // The size is what the translator is told, not the real length of buffer_. A successful build
  // stores a new allocation in location_, so a test that builds repeatedly frees the old one in
  // between or loses it.
  tagFCISTATUS Build(TagFixture& f, int size = kBufferSize) {
    return translator_.BuildProcedureText(buffer_.data(), size, f.tag.c_str(), OrNull(f.serial), &f.comm, &f.in, &f.out,
                                          &f.relation, &f.test, OrNull(f.setup), OrNull(f.cleanup), &location_);
  }
  // Reads up to the first NUL. The constructor leaves no NUL in the buffer, so call this only
  // after a build that has written or cleared it.
  std::string Text() const { return buffer_.data(); }
  // Looks at the whole buffer and not just its first byte, so a refusal that merely put a
  // terminator at the front would not pass.
  bool BufferIsEmpty() const {
    return std::all_of(buffer_.begin(), buffer_.end(), [](char c) { return c == '\0'; });
  }

  // Declared before translator_, so it is in place before the translator is built and outlives it.
  // The time spent on cursor pulses then passes on this clock, where a test can measure it.
  platform::ScopedVirtualClock clock_;
  CTagTranslator translator_{nullptr};
  std::vector<char> buffer_;
  LPWSTR location_ = nullptr;
};

// Pins the complete text: lines end in CR, quotation marks open and close the procedure, and the
// two percent signs in TO: are really in the text. TA= lists output low and high, input low and
// high, a 0, the relation and the error limit. An instruction is padded to 24 columns, so the 13
// characters of "Isolate valve" get 11 spaces before the semicolon.
TEST_F(ProcedureText, WritesThePressureTransmitterByteForByte) {
  TagFixture f;
  ASSERT_EQ(Build(f), FCI_OK);
  EXPECT_EQ(Text(),
            "\"NM:PT-101\r"
            "T:G\r"
            "IL:0.0 psi\r"
            "IH:100.0 psi\r"
            "OL:4.0 mA\r"
            "OH:20.0 mA\r"
            "NP:5\r"
            "MP:\r"
            "TO:0.50%% SPAN\r"
            "IC=I\r"
            "OC=PA\r"
            "OU=16\r"
            "IU=60\r"
            "UV=1\r"
            "TA=4.00,20.00,0.00,100.00,0,0,0.50\r"
            "TF\r"
            "TN=Enter, USER ID;\r"
            "TN=Enter, DUT S/N;\r"
            "TM=Isolate valve           ;\r"
            "TP=0.0,0.2500,1\r"
            "TP=25.0,0.2500,1\r"
            "TP=50.0,0.2500,1\r"
            "TP=75.0,0.2500,1\r"
            "TP=100.0,0.2500,1\r"
            "\"");
  ASSERT_NE(location_, nullptr);
  EXPECT_EQ(std::u16string(location_), u"PT-101");
}

// A case states just what differs from the default tag, 0 to 100 psi in and 4 to 20 mA out,
// because change is applied to a fresh TagFixture.
struct LineCase {
  const char* what;
  std::function<void(TagFixture&)> change;
  std::vector<std::string> present;  // lines the text holds
  std::vector<std::string> absent;   // line beginnings it must not hold
};

const LineCase kLineCases[] = {
    {"pressure to pressure",
     [](TagFixture& f) { f.PressureOutput(12, 0, 700, 0); },
     {"T:G", "IC=P2", "OC=P1", "OU=16", "IU=4", "OL:0.0 kPa", "OH:700.0 kPa"},
     {}},
    {"pressure to pressure read by hand",
     [](TagFixture& f) {
       f.PressureOutput(6, 0, 100, 1);
       // Reading the output by hand gives IC=D whatever the output is, and OC= is PA again where
       // the measured pressure output above has P1.
       f.test.Test.wCalMeasureOutput = 1;
     },
     {"IC=D", "OC=PA"},
     {}},
    {"manual measure of a current", [](TagFixture& f) { f.test.Test.wCalMeasureOutput = 1; }, {"IC=D", "OC=PA"}, {}},
    {"voltage output",
     [](TagFixture& f) { f.GenericOutput(58, 1, 5); },
     {"IC=V", "IU=61", "OL:1.0 V", "OH:5.0 V", "TA=1.00,5.00,0.00,100.00,0,0,0.50"},
     {}},
    // The instrument has no millivolt unit: a millivolt output is written in volts, and the
    // TA= line's fifth value stays 0 as for every other output.
    {"millivolt output is written in volts",
     [](TagFixture& f) { f.GenericOutput(36, -500, 2500); },
     {"IC=V", "IU=61", "OL:-0.5 V", "OH:2.5 V", "TA=-0.50,2.50,0.00,100.00,0,0,0.50"},
     {}},
    // Volt values carry the decimals they need, so that no range collapses or shifts.
    {"small millivolt range keeps its span",
     [](TagFixture& f) { f.GenericOutput(36, 0, 25); },
     {"OL:0.0 V", "OH:0.025 V", "TA=0.00,0.025,0.00,100.00,0,0,0.50"},
     {}},
    {"large millivolt range keeps its fraction",
     [](TagFixture& f) { f.GenericOutput(36, -20000, 49999.5f); },
     {"OL:-20.0 V", "OH:49.9995 V", "TA=-20.00,49.9995,0.00,100.00,0,0,0.50"},
     {}},
    {"fraction of a millivolt",
     [](TagFixture& f) { f.GenericOutput(36, 0.5f, 2.5f); },
     {"OL:0.0005 V", "OH:0.0025 V", "TA=0.0005,0.0025,0.00,100.00,0,0,0.50"},
     {}},
    {"volt range below a tenth",
     [](TagFixture& f) { f.GenericOutput(58, 0.125f, 0.5f); },
     {"OL:0.125 V", "OH:0.5 V", "TA=0.125,0.50,0.00,100.00,0,0,0.50"},
     {}},
    // Every range value carries the decimals it needs, on every channel; so do the test points
    // and tolerance of an input range that needed them.
    {"small pressure input keeps its span and its points",
     [](TagFixture& f) { f.PressureInput(237, 0, 0.04f, 1); },
     {"IL:0.0 MPa", "IH:0.04 MPa", "TA=4.00,20.00,0.00,0.04,0,0,0.50", "TP=0.00,0.00010,1", "TP=0.01,0.00010,1",
      "TP=0.04,0.00010,1"},
     {}},
    // Each point takes the decimals it needs beyond its range's: 10 % and 90 % of 0.04 are
    // not 0.00 and 0.04, and the points are not written with their rounding error
    // (0.0039999997 in single precision).
    {"points of a small pressure input take the decimals they need",
     [](TagFixture& f) {
       f.PressureInput(237, 0, 0.04f, 1);
       f.Points({0, 10, 50, 90, 100});
       // 0.01 % of the 0.04 MPa span is 0.000004, so the tolerance takes six decimals where four
       // are usual.
       f.test.Test.rTestPointTolerance = 0.01f;
     },
     {"TP=0.00,0.000004,1", "TP=0.004,0.000004,1", "TP=0.02,0.000004,1", "TP=0.036,0.000004,1", "TP=0.04,0.000004,1"},
     {}},
    {"a third of a span to a thousandth of a percent",
     [](TagFixture& f) {
       // On a span of 0 to 100 the points are 33.333... and 66.666..., cut off by rounding at
       // three decimals because no number of decimals would write them exactly.
       f.Points({100.0f / 3, 200.0f / 3});
     },
     {"TP=33.333,0.2500,1", "TP=66.667,0.2500,1"},
     {}},
    {"small pressure output keeps its span",
     [](TagFixture& f) { f.PressureOutput(7, -0.005f, 0.025f, 1); },
     {"OL:-0.005 bar", "OH:0.025 bar", "TA=-0.005,0.025,0.00,100.00,0,0,0.50", "TP=25.0,0.2500,1"},
     {}},
    {"current ranges keep their fractions",
     [](TagFixture& f) {
       // The input's low end needs three decimals, so its points have at least three, hence
       // 20.000. The tolerance is 0.25 % of the 15.875 mA span, 0.0396875, written with six
       // decimals as 0.039687.
       f.GenericInput(39, 4.125f, 20.0f);
       f.GenericOutput(39, 3.9375f, 20.0625f);
       f.Points({0, 100});
     },
     {"IL:4.125 mA", "IH:20.0 mA", "OL:3.9375 mA", "OH:20.0625 mA", "TA=3.9375,20.0625,4.125,20.00,0,0,0.50",
      "TP=4.125,0.039687,1", "TP=20.000,0.039687,1"},
     {}},
    {"small current output keeps its span",
     [](TagFixture& f) { f.GenericOutput(39, 0, 0.02f); },
     {"OL:0.0 mA", "OH:0.02 mA", "TA=0.00,0.02,0.00,100.00,0,0,0.50"},
     {}},
    {"square root",
     [](TagFixture& f) { f.relation.RelType = FCI_RELTYPE_SQRT; },
     {"TA=4.00,20.00,0.00,100.00,0,1,0.50"},
     {}},
    {"current to voltage has no pressure type",
     [](TagFixture& f) {
       // Only a pressure input gives a T: line, so none may appear here. The tolerance is 0.25 %
       // of the 16 mA span, 0.0400, and the 50 % point is 4 + 8 = 12.0.
       f.GenericInput(39, 4, 20);
       f.GenericOutput(58, 0, 10);
       f.Points({0, 50, 100});
     },
     {"IL:4.0 mA", "IH:20.0 mA", "IC=V", "OC=I", "OU=60", "IU=61", "TP=4.0,0.0400,1", "TP=12.0,0.0400,1",
      "TP=20.0,0.0400,1"},
     {"T:"}},
    {"differential", [](TagFixture& f) { f.PressureInput(6, 0, 100, 0); }, {"T:D"}, {}},
    {"absolute", [](TagFixture& f) { f.PressureInput(6, 0, 100, 2); }, {"T:A"}, {}},
    {"test points as percentages of the input span",
     [](TagFixture& f) {
       // Points and tolerance are both percentages of the input span: 10 % and 90 % of 200 are
       // 20.0 and 180.0, and 0.5 % is 1.0000.
       f.PressureInput(12, 0, 200, 1);
       f.Points({10, 90});
       f.test.Test.rTestPointTolerance = 0.5f;
     },
     {"NP:2", "TP=20.0,1.0000,1", "TP=180.0,1.0000,1"},
     {}},
    {"test points on an offset span",
     [](TagFixture& f) {
       // The span is 4 and starts at -1, so 12.5 % is -1 + 0.5 = -0.5. The tolerance is taken from
       // the span without the offset: 1.5 % of 4 is 0.0600.
       f.PressureInput(7, -1, 3, 1);
       f.Points({0, 12.5f, 100});
       f.test.Test.rTestPointTolerance = 1.5f;
     },
     {"IL:-1.0 bar", "TP=-1.0,0.0600,1", "TP=-0.5,0.0600,1", "TP=3.0,0.0600,1"},
     {}},
    // 61 % of 5 is 3.05, held as 3.0500002 in single precision: written to the span's
    // resolution, not as 3.1 (one decimal) nor with the rounding error.
    {"test point in single precision",
     [](TagFixture& f) {
       f.PressureInput(7, 0, 5, 1);
       f.Points({61});
     },
     {"TP=3.05,0.0125,1"},
     {}},
    {"no test points", [](TagFixture& f) { f.Points({}); }, {"NP:0"}, {"TP="}},
    {"error limit held just below 1.255",
     [](TagFixture& f) { f.test.Test.rMaxErrorLimit = 1.255f; },
     {"TO:1.25%% SPAN", "TA=4.00,20.00,0.00,100.00,0,0,1.25"},
     {}},
    {"external power", [](TagFixture& f) { f.test.Test.wPowerSource = 0; }, {"UV=0"}, {"UV=1"}},
    {"long setup keeps 20 characters",
     [](TagFixture& f) { f.setup = u"ABCDEFGHIJKLMNOPQRSTUV"; },
     {"TM=ABCDEFGHIJKLMNOPQRST    ;"},
     {}},
    {"short setup is padded", [](TagFixture& f) { f.setup = u"Valve"; }, {"TM=Valve                   ;"}, {}},
    {"no setup", [](TagFixture& f) { f.setup.clear(); }, {}, {"TM="}},
    {"a setup with a quotation mark past what is shown",
     [](TagFixture& f) { f.setup = u"12345678901234567890\"#MW=A"; },
     {"TM=12345678901234567890    ;"},
     {}},
    {"tag of 20", [](TagFixture& f) { f.tag = u"ABCDEFGHIJKLMNOPQRST"; }, {"\"NM:ABCDEFGHIJKLMNOPQRST"}, {}},
    {"tag in Latin-1", [](TagFixture& f) { f.tag = u"PT\u00E9\u00FFX"; }, {"\"NM:PT\xE9\xFFX"}, {}},
};

// Expected lines must match whole, so T:G cannot be found inside a longer line. Unwanted ones are
// compared by their beginning, so they are caught whatever value follows.
TEST_F(ProcedureText, WritesEachLineFromTheTag) {
  for (const LineCase& c : kLineCases) {
    SCOPED_TRACE(c.what);
    TagFixture f;
    c.change(f);
    ASSERT_EQ(Build(f), FCI_OK);
    const std::vector<std::string> lines = Lines(buffer_.data());
    for (const std::string& line : c.present) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
    for (const std::string& start : c.absent) {
      // With 0 as its second argument rfind tries position 0 alone, which makes it a test for
      // "begins with".
      EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; }),
                0)
          << start;
    }
    // The next pass overwrites location_, so this pass's string is released now; the null keeps
    // the destructor from freeing it again.
    CoTaskMemFree(location_);
    location_ = nullptr;
  }
}

// The serial number is never written: the instrument asks for it (TN=Enter, DUT S/N;). Any
// serial the download accepts, whatever its characters, leaves the text as it was.
TEST_F(ProcedureText, TheSerialNumberLeavesTheTextAsItWas) {
  TagFixture plain;
  plain.serial.clear();
  ASSERT_EQ(Build(plain), FCI_OK);
  // The reference comes from a build without a serial number, so any trace of one in the cases
  // below shows up as a difference.
  const std::string expected = Text();
  const struct {
    const char* what;
    std::u16string serial;
  } cases[] = {
      {"plain", u"TX123456"},
      {"quotation mark", u"TX\"123"},
      {"CR and a command", u"TX\r#MW=A"},
      {"beyond U+00FF", u"N\u00BA 7\u0100"},
      {"24 characters", u"123456789012345678901234"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // On the first pass this releases the location of the reference build, later that of the
    // previous case.
    CoTaskMemFree(location_);
    location_ = nullptr;
    TagFixture f;
    f.serial = c.serial;
    ASSERT_EQ(Build(f), FCI_OK);
    EXPECT_EQ(Text(), expected);
  }
}

TEST_F(ProcedureText, CleanupComesAfterTheTestPointsWithoutSemicolon) {
  TagFixture f;
  // Without a setup text, the one TM= line left is the cleanup's, so its place after the last TP=
  // line is certain.
  f.setup.clear();
  f.cleanup = u"Open valve";
  f.Points({50});
  ASSERT_EQ(Build(f), FCI_OK);
  const std::vector<std::string> lines = Lines(buffer_.data());
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "TP=50.0,0.2500,1");
  // Ten characters and 14 spaces make the 24 columns, but unlike the setup line no semicolon
  // follows.
  EXPECT_EQ(lines[lines.size() - 2], "TM=Open valve              ");
  EXPECT_EQ(lines.back(), "\"");
  // CR alone separates the lines; a line feed must not appear anywhere.
  EXPECT_EQ(Text().find('\n'), std::string::npos);
}

// The location keeps the tag as UTF-16, while the NM: line carries the same character as the
// single byte E9.
TEST_F(ProcedureText, LocationIsTheWholeTagAsPassed) {
  TagFixture f;
  f.tag = u"PT\u00E9X";
  ASSERT_EQ(Build(f), FCI_OK);
  ASSERT_NE(location_, nullptr);
  EXPECT_EQ(std::u16string(location_), u"PT\u00E9X");
  EXPECT_EQ(Lines(buffer_.data())[0], "\"NM:PT\xE9X");
}

TEST_F(ProcedureText, RefusalLeavesBufferEmptyAndLocationUntouched) {
  WCHAR sentinel[] = u"untouched";
  struct Case {
    const char* what;
    std::function<void(TagFixture&)> change;
    tagFCISTATUS expected;
  };
  const Case cases[] = {
      {"bad tag", [](TagFixture& f) { f.tag = u"A.B"; }, FCI_ERR_TAG},
      // The NM: line would be cut before it, so PT\u0100X and PT\u0101X would name one
      // procedure.
      {"tag beyond the character set", [](TagFixture& f) { f.tag = u"PT\u0100X"; }, FCI_ERR_TAG},
      {"control character in the shown part of the cleanup", [](TagFixture& f) { f.cleanup = u"Vent\tnow"; },
       FCI_ERR_TAG},
      {"bad input", [](TagFixture& f) { f.GenericInput(39, 0, 30); }, FCI_ERR_IN_RANGE},
      // Range values no check refuses, but whose TA= line would not fit the line area.
      {"input range too long to write",
       [](TagFixture& f) {
         // 3e38 is written out in full, 39 digits. Both range ends and the error limit put three
         // such numbers on the TA= line, which is too long to write. The next case leaves the
         // limit alone: two of them can be written but not read back.
         f.PressureInput(6, -3e38f, 3e38f, 1);
         f.test.Test.rMaxErrorLimit = 3e38f;
       },
       FCI_ERR_IN_RANGE},
      // Short enough for the line, too long for the upload to read back.
      {"input range too long to read back", [](TagFixture& f) { f.PressureInput(6, -3e38f, 3e38f, 1); },
       FCI_ERR_IN_RANGE},
      {"millivolt range too small to read back", [](TagFixture& f) { f.GenericOutput(36, 1e-30f, 2e-30f); },
       FCI_ERR_OUT_RANGE},
      {"pressure input too small to read back", [](TagFixture& f) { f.PressureInput(11, 1e-30f, 2e-30f, 1); },
       FCI_ERR_IN_RANGE},
      {"current output too small to read back", [](TagFixture& f) { f.GenericOutput(39, -2e-30f, -1e-30f); },
       FCI_ERR_OUT_RANGE},
      {"output range too long to write",
       [](TagFixture& f) {
         // The same three long numbers, but on the output channel, so the answer names the output
         // range instead of the input range.
         f.PressureOutput(6, -3e38f, 3e38f, 1);
         f.test.Test.rMaxErrorLimit = 3e38f;
       },
       FCI_ERR_OUT_RANGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TagFixture f;
    c.change(f);
    // Refilled on every pass: the previous refusal zeroed the buffer, and a refusal that forgot to
    // clear it would otherwise go unnoticed.
    std::fill(buffer_.begin(), buffer_.end(), 'x');
    // A pointer to a known array shows both a new allocation and a reset to null, which a null
    // start value could not tell from no change.
    location_ = sentinel;
    EXPECT_EQ(Build(f), c.expected);
    EXPECT_EQ(location_, sentinel);
    EXPECT_TRUE(BufferIsEmpty());
  }
  // The sentinel lives on the stack and must not reach CoTaskMemFree in the destructor. The loop
  // uses EXPECT and not ASSERT, so a failing case cannot return before this line.
  location_ = nullptr;
}

// The counterpart to the refused ranges: with 0 as the low end, one 39-digit number stands on the
// TA= line, and that is accepted. Digits are written in full, never as an exponent or cut short.
TEST_F(ProcedureText, LargeRangesThatFitAreWrittenWhole) {
  TagFixture f;
  f.PressureInput(11, 0, 3e38f, 1);
  ASSERT_EQ(Build(f), FCI_OK);
  const std::vector<std::string> lines = Lines(buffer_.data());
  const std::string big = "300000000549775575777803994281145270272";  // 3e38 in single precision
  EXPECT_NE(std::find(lines.begin(), lines.end(), "IH:" + big + ".0 Pa"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "TA=4.00,20.00,0.00," + big + ".00,0,0,0.50"), lines.end());
}

// A null buffer, a size of 0 and a missing test record give the general failure code, not one that
// names a rule of the tag. The null serial, setup and cleanup are not the cause, since those may
// be left out.
TEST_F(ProcedureText, MissingArgumentsFail) {
  TagFixture f;
  EXPECT_EQ(translator_.BuildProcedureText(nullptr, kBufferSize, f.tag.c_str(), nullptr, &f.comm, &f.in, &f.out,
                                           &f.relation, &f.test, nullptr, nullptr, &location_),
            FCI_FAILED);
  EXPECT_EQ(Build(f, 0), FCI_FAILED);
  EXPECT_EQ(translator_.BuildProcedureText(buffer_.data(), kBufferSize, f.tag.c_str(), nullptr, &f.comm, &f.in, &f.out,
                                           &f.relation, nullptr, nullptr, nullptr, &location_),
            FCI_FAILED);
  EXPECT_EQ(location_, nullptr);
}

// The translator is told of 40 bytes while buffer_ has 50000. The bytes from the 40th on must
// still hold their 'x', so any write beyond the stated size is seen.
TEST_F(ProcedureText, SmallBufferRefusesTheProcedureWithoutOverrun) {
  TagFixture f;
  constexpr int kSmall = 40;
  EXPECT_NE(Build(f, kSmall), FCI_OK) << "a procedure with lines left out is not a whole one";
  EXPECT_LT(Text().size(), static_cast<std::size_t>(kSmall));
  EXPECT_EQ(Text(), "") << "nothing of a refused procedure is left to send";
  EXPECT_TRUE(std::all_of(buffer_.begin() + kSmall, buffer_.end(), [](char c) { return c == 'x'; }));
}

TEST_F(ProcedureText, PulsesTheCursorFourTimesBeyondValidation) {
  TagFixture f;
  const std::uint64_t start = clock_.now_ms();
  ASSERT_EQ(Build(f), FCI_OK);
  // Validation for download takes 400 ms of virtual time, as the validation tests measure it; the
  // four further pulses of 100 ms each bring it to 800.
  EXPECT_EQ(clock_.now_ms() - start, 800u);
}

// The size includes the terminator, so 5 leaves room for four characters: "ab" takes "cd" but not
// "cde". A line that does not fit is left out whole, never cut, and the buffer keeps what it had.
// An empty line fits even when the buffer is full.
TEST(AppendLine, AppendsOnlyWhatStaysBelowTheSize) {
  struct Case {
    const char* text;
    const char* line;
    bool appended;
    const char* result;
  };
  const Case cases[] = {
      {"", "abcd", true, "abcd"}, {"", "abcde", false, ""},   {"ab", "cd", true, "abcd"},
      {"ab", "cde", false, "ab"}, {"abcd", "", true, "abcd"}, {"abcd", "e", false, "abcd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + "+" + c.line);
    char buffer[6] = {};
    std::strcpy(buffer, c.text);
    // The sixth byte is a guard: the function is told of five, so a terminator written one too far
    // would replace the '#'.
    buffer[5] = '#';  // past the size handed in
    EXPECT_EQ(CTagTranslator::AppendLine(buffer, 5, c.line), c.appended);
    EXPECT_STREQ(buffer, c.result);
    EXPECT_EQ(buffer[5], '#');
  }
  // With no terminator within the size there is no end to append at, and the answer is false.
  char unterminated[4] = {'a', 'b', 'c', 'd'};
  EXPECT_FALSE(CTagTranslator::AppendLine(unterminated, sizeof unterminated, "e"));
}

}  // namespace
