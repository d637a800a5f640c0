/*
 * Checks which tags are accepted and with which code the others are refused. Two tables of cases
 * drive it: one changes the definition records and runs both ValidateDefinition and
 * ValidateForDownload, the other adds instrument model, tag, serial number and instructions, which
 * only the second method judges. Since a tag may break several rules at once, many cases pin the
 * order of the checks as well as their result. The remaining tests look at what validation stores,
 * how the model name is kept and how much clock time the checks take.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "download/tag_translator.h"
#include "platform/clock.h"
#include "resources/string_ids.h"
#include "tests/support/pressure_tag.h"

namespace {

using Change = std::function<void(TagFixture&)>;

// Each case starts from a valid fixture, so whatever change does is the sole reason for a refusal.
// Cases that break several rules exist to fix the order of the checks; moving a check in the
// translator changes their answers.
struct DefinitionCase {
  const char* what;
  Change change;
  tagFCISTATUS expected;
};

// In order of the checks; where a case breaks two rules, the earlier rule is the answer.
const DefinitionCase kDefinitionCases[] = {
    {"pressure transmitter", [](TagFixture&) {}, FCI_OK},
    {"manual input beats every later rule",
     [](TagFixture& f) {
       // Breaks four rules together. With the cases below this gives the order: manual input, test
       // type, relation, then the input's type. The input's range comes before the output's type,
       // and the point count is behind the output range and the unsupported pairing.
       f.test.Test.wCalSourceInput = 1;
       f.test.TestType = FCI_TYPE_SWITCH;
       f.relation.RelType = FCI_RELTYPE_TABLE;
       f.in.DevType = FCI_BLKTYPE_TEMP_RTD;
     },
     FCI_ERR_IN_MANUAL},
    {"switch test beats a table relation",
     [](TagFixture& f) {
       // Test type and relation are separate rules: a switch test and a switch relation are each
       // refused, with different codes.
       f.test.TestType = FCI_TYPE_SWITCH;
       f.relation.RelType = FCI_RELTYPE_TABLE;
     },
     FCI_ERR_TESTTYPE},
    {"table relation", [](TagFixture& f) { f.relation.RelType = FCI_RELTYPE_TABLE; }, FCI_ERR_RELATION},
    {"switch relation", [](TagFixture& f) { f.relation.RelType = FCI_RELTYPE_SWITCH; }, FCI_ERR_RELATION},
    {"square-root relation", [](TagFixture& f) { f.relation.RelType = FCI_RELTYPE_SQRT; }, FCI_OK},
    {"relation beats a temperature input",
     [](TagFixture& f) {
       f.relation.RelType = FCI_RELTYPE_TABLE;
       f.in.DevType = FCI_BLKTYPE_TEMP_RTD;
     },
     FCI_ERR_RELATION},
    {"temperature input", [](TagFixture& f) { f.in.DevType = FCI_BLKTYPE_TEMP_RTD; }, FCI_ERR_IN_TYPE},
    {"pressure type 3 beats an unknown unit", [](TagFixture& f) { f.PressureInput(39, 0, 100, 3); }, FCI_ERR_IN_TYPE},
    {"absolute pressure input", [](TagFixture& f) { f.PressureInput(6, 0, 100, 2); }, FCI_OK},
    {"pressure input in mA", [](TagFixture& f) { f.PressureInput(39, 0, 100, 1); }, FCI_ERR_IN_UNITS},
    {"pressure input end marker", [](TagFixture& f) { f.PressureInput(0xFFFF, 0, 100, 1); }, FCI_ERR_IN_UNITS},
    {"volt input", [](TagFixture& f) { f.GenericInput(58, 0, 10); }, FCI_ERR_IN_UNITS},
    {"millivolt input", [](TagFixture& f) { f.GenericInput(36, 0, 10); }, FCI_ERR_IN_UNITS},
    {"4-20 mA input, volt output",
     [](TagFixture& f) {
       // The input must be in mA, but the output may also be in volts, a unit refused on the input
       // side.
       f.GenericInput(39, 4, 20);
       f.GenericOutput(58, 0, 10);
     },
     FCI_OK},
    {"0-25 mA input", [](TagFixture& f) { f.GenericInput(39, 0, 25); }, FCI_OK},
    {"reversed 20-4 mA input", [](TagFixture& f) { f.GenericInput(39, 20, 4); }, FCI_OK},
    {"4-30 mA input", [](TagFixture& f) { f.GenericInput(39, 4, 30); }, FCI_ERR_IN_RANGE},
    {"input range beats a switch output",
     [](TagFixture& f) {
       // A current input may lie anywhere from 0 to 25 mA and may run backwards, as 20 to 4 does.
       // Here -1 is below that, which is noticed before the output is looked at.
       f.GenericInput(39, -1, 20);
       f.out.DevType = FCI_BLKTYPE_SWITCH;
     },
     FCI_ERR_IN_RANGE},
    {"switch output", [](TagFixture& f) { f.out.DevType = FCI_BLKTYPE_SWITCH; }, FCI_ERR_OUT_TYPE},
    {"pressure output in volts", [](TagFixture& f) { f.PressureOutput(58, 0, 10, 1); }, FCI_ERR_OUT_UNITS},
    {"pressure output type 3", [](TagFixture& f) { f.PressureOutput(6, 0, 100, 3); }, FCI_OK},
    {"generic output in psi", [](TagFixture& f) { f.GenericOutput(6, 0, 10); }, FCI_ERR_OUT_UNITS},
    {"0-60 V output", [](TagFixture& f) { f.GenericOutput(58, 0, 60); }, FCI_ERR_OUT_RANGE},
    {"-56-20 mA output", [](TagFixture& f) { f.GenericOutput(39, -56, 20); }, FCI_ERR_OUT_RANGE},
    {"0-60000 mV output", [](TagFixture& f) { f.GenericOutput(36, 0, 60000); }, FCI_ERR_OUT_RANGE},
    {"0-100 mV output", [](TagFixture& f) { f.GenericOutput(36, 0, 100); }, FCI_OK},
    {"mA input to pressure output beats too many points",
     [](TagFixture& f) {
       // Both channels are valid by themselves; it is the pairing of a current input with a
       // pressure output that is not supported.
       f.GenericInput(39, 4, 20);
       f.PressureOutput(6, 0, 100, 1);
       // One more than the 21 points accepted, so this tag would fail the point check if it got
       // that far.
       f.test.Test.wNumTestPoints = 22;
     },
     FCI_NOT_SUPPORTED},
    {"output range beats too many points",
     [](TagFixture& f) {
       // 56 mA is out of range for an output, whichever end has it: the case with -56 at the low
       // end is refused too.
       f.GenericOutput(39, 0, 56);
       f.test.Test.wNumTestPoints = 22;
     },
     FCI_ERR_OUT_RANGE},
    {"21 points", [](TagFixture& f) { f.test.Test.wNumTestPoints = 21; }, FCI_OK},
    {"22 points", [](TagFixture& f) { f.test.Test.wNumTestPoints = 22; }, FCI_ERR_MAXPOINTS},
    {"no points", [](TagFixture& f) { f.test.Test.wNumTestPoints = 0; }, FCI_OK},
};

// The translator is new for each test but shared by the cases inside one. Its stored identity and
// working values carry over from case to case, so a loop that depends on the model sets it on
// every pass.
class TagValidation : public ::testing::Test {
 protected:
  platform::ScopedVirtualClock clock_;
  CTagTranslator translator_{nullptr};
};

// The model has no IS in its name, so the power check cannot refuse a case whose definition is
// valid, and both methods must give the same answer. The table also shows a difference between the
// channels: pressure type 3 is refused on the input and accepted on the output.
TEST_F(TagValidation, DefinitionChecksAnswerWithTheFirstFailure) {
  translator_.SetInstrumentIdentity("123", "Varek", "HVC740");
  for (const DefinitionCase& c : kDefinitionCases) {
    SCOPED_TRACE(c.what);
    TagFixture f;
    c.change(f);
    EXPECT_EQ(translator_.ValidateDefinition(&f.comm, &f.in, &f.out, &f.relation, &f.test), c.expected);
    // Download validation runs the same checks first and hands their answer on unchanged.
    EXPECT_EQ(translator_.ValidateForDownload(f.tag.c_str(), OrNull(f.serial), &f.comm, &f.in, &f.out, &f.relation,
                                              &f.test, OrNull(f.setup), OrNull(f.cleanup)),
              c.expected);
  }
}

// The counter picks which argument is null, in parameter order from 0 for comm to 4 for test. Each
// one missing by itself is enough for FCI_FAILED, a code apart from those for broken rules.
TEST_F(TagValidation, AnyAbsentRecordFails) {
  for (int absent = 0; absent < 5; ++absent) {
    SCOPED_TRACE(absent);
    TagFixture f;
    EXPECT_EQ(translator_.ValidateDefinition(absent == 0 ? nullptr : &f.comm, absent == 1 ? nullptr : &f.in,
                                             absent == 2 ? nullptr : &f.out, absent == 3 ? nullptr : &f.relation,
                                             absent == 4 ? nullptr : &f.test),
              FCI_FAILED);
  }
}

// The model belongs to the case because the power check depends on it. The loop power is compared
// even when the tag is refused, since the translator has settled it by the time it reports
// FCI_ERR_POWER.
struct DownloadCase {
  const char* what;
  const char* model;
  Change change;
  tagFCISTATUS expected;
  unsigned loop_power;  // 0: not looked at
};

// The fixture's own power source and 3 ask the calibrator to power the loop, 4 means external
// power. A model with one of the IS names cannot supply it, so the tag is refused and the loop
// power is off. The name is looked for anywhere in the model and with its case respected:
// "XHVC740IS-2" is refused while "hvc740is" passes.
const DownloadCase kDownloadCases[] = {
    {"powered by the calibrator", "HVC740", [](TagFixture&) {}, FCI_OK, res::kLoopPowerOn},
    {"power source 3", "HVC740", [](TagFixture& f) { f.test.Test.wPowerSource = 3; }, FCI_OK, res::kLoopPowerOn},
    {"external power", "HVC740", [](TagFixture& f) { f.test.Test.wPowerSource = 4; }, FCI_OK, res::kLoopPowerOff},
    {"intrinsically safe model cannot power", "HVC740IS", [](TagFixture&) {}, FCI_ERR_POWER, res::kLoopPowerOff},
    {"intrinsically safe Q520", "Q520IS", [](TagFixture& f) { f.test.Test.wPowerSource = 3; }, FCI_ERR_POWER,
     res::kLoopPowerOff},
    {"model holds the safe name", "XHVC740IS-2", [](TagFixture&) {}, FCI_ERR_POWER, 0},
    {"model compared case-sensitively", "hvc740is", [](TagFixture&) {}, FCI_OK, res::kLoopPowerOn},
    {"safe model, external power", "HVC740IS", [](TagFixture& f) { f.test.Test.wPowerSource = 4; }, FCI_OK,
     res::kLoopPowerOff},
    {"no identity yet", "", [](TagFixture&) {}, FCI_OK, res::kLoopPowerOn},
    {"definition beats a bad tag", "HVC740",
     [](TagFixture& f) {
       // The tag holds a forbidden character as well, but the definition checks run first and
       // their code is the one returned.
       f.in.DevType = FCI_BLKTYPE_TEMP_RTD;
       f.tag = u"A.B";
     },
     FCI_ERR_IN_TYPE, 0},
    {"empty tag", "HVC740", [](TagFixture& f) { f.tag = u""; }, FCI_OK, 0},
    {"tag of 20", "HVC740", [](TagFixture& f) { f.tag = u"ABCDEFGHIJKLMNOPQRST"; }, FCI_OK, 0},
    {"tag of 21", "HVC740", [](TagFixture& f) { f.tag = u"ABCDEFGHIJKLMNOPQRSTU"; }, FCI_ERR_TAGLENGTH, 0},
    // The instrument carries one byte a character, up to U+00FF; a tag it would cut is refused,
    // whatever its length.
    {"U+00FF is the last character carried", "HVC740", [](TagFixture& f) { f.tag = u"ABCDEFGHIJ\u00FFLMNOPQRST"; },
     FCI_OK, 0},
    {"character beyond U+00FF in the tag", "HVC740", [](TagFixture& f) { f.tag = u"PT\u0100"; }, FCI_ERR_TAG, 0},
    {"surrogate pair in the tag", "HVC740", [](TagFixture& f) { f.tag = u"PT\U0001F600"; }, FCI_ERR_TAG, 0},
    {"character beyond U+00FF beats length", "HVC740", [](TagFixture& f) { f.tag = u"ABCDEFGHIJKLMNOPQRSTUV\u20AC"; },
     FCI_ERR_TAG, 0},
    {"forbidden character beats length", "HVC740", [](TagFixture& f) { f.tag = u"ABCDEFGHIJKLMNOPQRSTUVW:"; },
     FCI_ERR_TAG, 0},
    {"tag length beats serial length", "HVC740",
     [](TagFixture& f) {
       // Each text is one character over its limit, 21 against 20 for the tag and 25 against 24
       // for the serial number, and the tag is judged first.
       f.tag = u"ABCDEFGHIJKLMNOPQRSTU";
       f.serial = u"1234567890123456789012345";
     },
     FCI_ERR_TAGLENGTH, 0},
    {"serial of 24", "HVC740", [](TagFixture& f) { f.serial = u"123456789012345678901234"; }, FCI_OK, 0},
    {"serial of 25 beats the power check", "HVC740IS", [](TagFixture& f) { f.serial = u"1234567890123456789012345"; },
     FCI_ERR_SNLENGTH, 0},
    {"no serial", "HVC740", [](TagFixture& f) { f.serial.clear(); }, FCI_OK, 0},
    // A quotation mark or a control character in what is written into the procedure would end
    // it or its line early at the instrument.
    {"CR in the tag", "HVC740", [](TagFixture& f) { f.tag = u"PT\r1"; }, FCI_ERR_TAG, 0},
    {"DEL in the tag", "HVC740", [](TagFixture& f) { f.tag = u"PT\u007F1"; }, FCI_ERR_TAG, 0},
    {"C1 control in the tag", "HVC740", [](TagFixture& f) { f.tag = u"PT\u009B1"; }, FCI_ERR_TAG, 0},
    {"control character beats tag length", "HVC740", [](TagFixture& f) { f.tag = u"ABCDEFGHIJKLMNOPQRSTUVW\t"; },
     FCI_ERR_TAG, 0},
    // A serial number the procedure cannot carry as it is is not written, so not refused.
    {"quotation mark in the serial", "HVC740", [](TagFixture& f) { f.serial = u"TX\"123"; }, FCI_OK, 0},
    {"TAB in the serial", "HVC740", [](TagFixture& f) { f.serial = u"TX123\t"; }, FCI_OK, 0},
    {"CR in the serial", "HVC740", [](TagFixture& f) { f.serial = u"TX\r#MW=A"; }, FCI_OK, 0},
    {"serial length beats its characters", "HVC740", [](TagFixture& f) { f.serial = u"1234567890123456789012345\""; },
     FCI_ERR_SNLENGTH, 0},
    {"setup closing the procedure to erase the memory", "HVC740", [](TagFixture& f) { f.setup = u"x\"\r#MW=A\r"; },
     FCI_ERR_TAG, 0},
    {"LF in the cleanup", "HVC740", [](TagFixture& f) { f.cleanup = u"Vent\nnow"; }, FCI_ERR_TAG, 0},
    // Of an instruction the procedure carries the first 20 characters, and only those count.
    {"quotation mark as the 20th setup character", "HVC740", [](TagFixture& f) { f.setup = u"1234567890123456789\""; },
     FCI_ERR_TAG, 0},
    {"quotation mark past the 20 setup characters shown", "HVC740",
     [](TagFixture& f) { f.setup = u"12345678901234567890\""; }, FCI_OK, 0},
    {"CR past the 20 cleanup characters shown", "HVC740",
     [](TagFixture& f) { f.cleanup = u"12345678901234567890\r#MW=A"; }, FCI_OK, 0},
    {"quotation mark past the kept 24 setup characters", "HVC740",
     [](TagFixture& f) { f.setup = u"123456789012345678901234567\""; }, FCI_OK, 0},
    {"quotation mark after a character the setup is cut at", "HVC740",
     [](TagFixture& f) { f.setup = u"Valve\u0100\""; }, FCI_OK, 0},
    {"unsafe cleanup beats the power check", "HVC740IS", [](TagFixture& f) { f.cleanup = u"a\u0001"; }, FCI_ERR_TAG, 0},
    {"texts with their neighbours", "HVC740",
     [](TagFixture& f) {
       // Characters right beside refused ones must pass: the space follows the control characters,
       // ~ stands before DEL, U+00A0 follows the C1 controls and U+00FF is the last that fits one
       // byte. The tag's list of forbidden characters does not apply to these texts, so the U+00E4
       // in the cleanup is accepted here though a tag with it is refused.
       f.serial = u"SN ' ~ \u00A0\u00FF";
       f.setup = u"Close 'A'; open B, then C";
       f.cleanup = u"\u00A0Vent \u00E4";
     },
     FCI_OK, 0},
};

// The order behind the definition is the tag's characters, the tag's length and the serial
// number's length; the power check comes after the serial number and the instructions. A tag with
// a late forbidden character is therefore refused for that character even when it is also too
// long.
TEST_F(TagValidation, DownloadChecksTagSerialAndPowerAfterTheDefinition) {
  for (const DownloadCase& c : kDownloadCases) {
    SCOPED_TRACE(c.what);
    TagFixture f;
    c.change(f);
    // Set before each call because the translator judges power by the model it has stored; without
    // this the previous case's model would decide.
    translator_.SetInstrumentIdentity("123", "Varek", c.model);
    EXPECT_EQ(translator_.ValidateForDownload(f.tag.c_str(), OrNull(f.serial), &f.comm, &f.in, &f.out, &f.relation,
                                              &f.test, OrNull(f.setup), OrNull(f.cleanup)),
              c.expected);
    if (c.loop_power != 0) {
      EXPECT_EQ(translator_.WorkingValues().loop_power, c.loop_power);
    }
  }
}

// One unchanged tag gets two answers: ValidateDefinition does not look at the model, so the
// definition is valid in itself, and only sending it to a model that cannot power the loop is
// refused.
TEST_F(TagValidation, PowerIsJudgedOnlyForDownload) {
  translator_.SetInstrumentIdentity("123", "Varek", "HVC740IS");
  TagFixture f;
  EXPECT_EQ(translator_.ValidateDefinition(&f.comm, &f.in, &f.out, &f.relation, &f.test), FCI_OK);
  EXPECT_EQ(translator_.ValidateForDownload(f.tag.c_str(), nullptr, &f.comm, &f.in, &f.out, &f.relation, &f.test,
                                            nullptr, nullptr),
            FCI_ERR_POWER);
}

TEST_F(TagValidation, EveryForbiddenCharacterRefusesTheTag) {
  const std::u16string forbidden = u"*^{|~`\u00AC#:\".?/\u00DF\u00DC\u00FC\u00C4\u00E4\u00D6\u00F6$";
  // Guards the list itself: a character lost or doubled while editing the escapes would otherwise
  // quietly shrink or blur what the loop covers.
  ASSERT_EQ(forbidden.size(), 21u);
  TagFixture f;
  for (char16_t c : forbidden) {
    // The cast makes the trace show the character's code as a number, which stays readable for
    // characters outside ASCII.
    SCOPED_TRACE(static_cast<int>(c));
    // The character stands in the middle of an otherwise valid tag, so a check of just the first
    // or last position would not pass.
    const std::u16string tag = u"PT" + std::u16string(1, c) + u"1";
    EXPECT_EQ(translator_.ValidateForDownload(tag.c_str(), nullptr, &f.comm, &f.in, &f.out, &f.relation, &f.test,
                                              nullptr, nullptr),
              FCI_ERR_TAG);
  }
  // Neighbours of the forbidden ones are fine.
  for (const char16_t* tag : {u"PT-101_A B", u"\u00E9\u00C5\u00FF+=,;!", u"(1)[2]<3>%&'@\\"}) {
    EXPECT_EQ(
        translator_.ValidateForDownload(tag, nullptr, &f.comm, &f.in, &f.out, &f.relation, &f.test, nullptr, nullptr),
        FCI_OK);
  }
  // A missing tag is refused, whereas an empty one is accepted, as the "empty tag" case shows.
  EXPECT_EQ(
      translator_.ValidateForDownload(nullptr, nullptr, &f.comm, &f.in, &f.out, &f.relation, &f.test, nullptr, nullptr),
      FCI_ERR_TAG);
}

// The working values hold each text as one byte per character, so U+00E9 becomes E9. Of the 30
// setup characters 24 are kept, more than the 20 the procedure shows, and an instruction passed as
// null becomes an empty field and not a leftover from an earlier tag.
TEST_F(TagValidation, StoresConvertedTextsInTheirFields) {
  TagFixture f;
  ASSERT_EQ(translator_.ValidateForDownload(u"PT\u00E9X", u"S1", &f.comm, &f.in, &f.out, &f.relation, &f.test,
                                            u"123456789012345678901234567890", nullptr),
            FCI_OK);
  const TagWorkingValues& values = translator_.WorkingValues();
  EXPECT_STREQ(values.device_tag, "PT\xE9X");
  EXPECT_STREQ(values.device_serial, "S1");
  EXPECT_STREQ(values.setup_instructions, "123456789012345678901234");
  EXPECT_STREQ(values.cleanup_instructions, "");

  // A later refusal of the tag clears what an earlier one stored.
  EXPECT_EQ(
      translator_.ValidateForDownload(u"A:B", u"S1", &f.comm, &f.in, &f.out, &f.relation, &f.test, nullptr, nullptr),
      FCI_ERR_TAG);
  EXPECT_STREQ(translator_.WorkingValues().device_tag, "");
}

// The 26 letters are cut after S, the 19th. A null model afterwards empties the stored name
// instead of keeping the previous one, so an identity can be taken back.
TEST_F(TagValidation, IdentityIsCutToNineteenCharacters) {
  translator_.SetInstrumentIdentity(nullptr, nullptr, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  EXPECT_STREQ(translator_.InstrumentModel(), "ABCDEFGHIJKLMNOPQRS");
  translator_.SetInstrumentIdentity(nullptr, nullptr, nullptr);
  EXPECT_STREQ(translator_.InstrumentModel(), "");
}

// Time passes on the virtual clock only through the pulses. The definition checks take 300 ms.
// Both later readings count from the same start, so 700 leaves 400 for the download validation:
// the same 300 for the definition, which it checks again, and 100 for its own stage.
TEST_F(TagValidation, PulsesTheCursorAtEachStage) {
  TagFixture f;
  const std::uint64_t start = clock_.now_ms();
  EXPECT_EQ(translator_.ValidateDefinition(&f.comm, &f.in, &f.out, &f.relation, &f.test), FCI_OK);
  EXPECT_EQ(clock_.now_ms() - start, 300u);
  EXPECT_EQ(translator_.ValidateForDownload(f.tag.c_str(), nullptr, &f.comm, &f.in, &f.out, &f.relation, &f.test,
                                            nullptr, nullptr),
            FCI_OK);
  EXPECT_EQ(clock_.now_ms() - start, 700u);
}

}  // namespace
