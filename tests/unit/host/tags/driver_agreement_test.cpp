// fci validate says before a download what the driver will refuse when it stores a tag, and
// what the calibrator will show of it. The two are separate code that must give the same
// answers: every text length around the limits, every character of the first 384 code points
// in every text (near its start, and past what the procedure carries of an instruction), every
// model with every power source, and what the procedure the driver writes shows of an
// instruction, each judged by both and compared.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "calibrators/models.h"
#include "download/tag_translator.h"
#include "host/tags/tag_checks.h"
#include "host/tags/tag_texts.h"
#include "platform/clock.h"
#include "platform/task_memory.h"
#include "tests/support/pressure_tag.h"

namespace {

class DriverAgreement : public ::testing::Test {
 protected:
  DriverAgreement() { Model("HVC740"); }

  void Model(const std::string& model) {
    model_ = model;
    translator_.SetInstrumentIdentity("1234", "Varek", model_.c_str());
  }

  // What the driver answers when it is to store the tag.
  tagFCISTATUS Driver(TagFixture& f) {
    return translator_.ValidateForDownload(f.tag.c_str(), OrNull(f.serial), &f.comm, &f.in, &f.out, &f.relation,
                                           &f.test, OrNull(f.setup), OrNull(f.cleanup));
  }

  // What fci validate answers without an instrument: its own checks, then the texts a
  // procedure cannot carry.
  tagFCISTATUS Host(const TagFixture& f, bool with_model = true) {
    const TagDefinition tag = Definition(f);
    const host::TagTextCheck check = host::CheckTagTexts(tag, with_model ? std::optional(model_) : std::nullopt);
    if (check.status != FCI_OK) return check.status;
    return host::TextTheProcedureCannotCarry(tag) ? FCI_ERR_TAG : FCI_OK;
  }

  static TagDefinition Definition(const TagFixture& f) {
    TagDefinition tag;
    const auto text = [](const std::u16string& s) { return s.empty() ? std::nullopt : std::optional(s); };
    tag.tag = f.tag;
    tag.serial = text(f.serial);
    tag.setup = text(f.setup);
    tag.cleanup = text(f.cleanup);
    tag.has_test = true;
    tag.test = f.test;
    return tag;
  }

  platform::ScopedVirtualClock clock_;
  CTagTranslator translator_{nullptr};
  std::string model_;
};

std::u16string Letters(std::size_t count) {
  std::u16string text;
  for (std::size_t i = 0; i < count; ++i) text += static_cast<char16_t>(u'A' + i % 26);
  return text;
}

TEST_F(DriverAgreement, OnEveryLengthOfTagSerialAndInstructions) {
  for (std::size_t length = 1; length <= 40; ++length) {
    SCOPED_TRACE(length);
    for (std::u16string TagFixture::*field :
         {&TagFixture::tag, &TagFixture::serial, &TagFixture::setup, &TagFixture::cleanup}) {
      TagFixture f;
      f.*field = Letters(length);
      EXPECT_EQ(Host(f), Driver(f)) << "a text of " << length << " characters";
    }
  }
}

TEST_F(DriverAgreement, OnEveryCharacterInEveryText) {
  for (char16_t c = 1; c < 0x180; ++c) {
    SCOPED_TRACE(static_cast<int>(c));
    for (std::u16string TagFixture::*field :
         {&TagFixture::tag, &TagFixture::serial, &TagFixture::setup, &TagFixture::cleanup}) {
      // Near a text's start, and past the 20 characters of an instruction the procedure carries.
      for (const std::u16string& before : {std::u16string(u"A"), Letters(20)}) {
        TagFixture f;
        f.*field = before + c + u"B";
        EXPECT_EQ(Host(f), Driver(f)) << "after " << before.size() << " characters";
      }
    }
  }
}

TEST_F(DriverAgreement, OnEveryModelWithEveryPowerSource) {
  std::vector<std::string> models = {"HVC74", "XY100"};
  for (const calibrators::TakenModel& taken : calibrators::kTakenModels) {
    models.push_back(taken.model_part);
    models.push_back(std::string(taken.model_part) + "IS");
  }
  for (const std::string& model : models) {
    Model(model);
    for (WORD power = 0; power <= 6; ++power) {
      SCOPED_TRACE(model + ", power source " + std::to_string(power));
      TagFixture f;
      f.test.Test.wPowerSource = power;
      EXPECT_EQ(Host(f), Driver(f));
      // Without --model fci cannot know, and refuses nothing for the power.
      EXPECT_EQ(Host(f, false), FCI_OK);
    }
  }
}

// The instruction of the TM= line the driver writes, without the blanks that fill its field.
std::string ShownByTheProcedure(const char* text) {
  for (const std::string& line : Lines(text)) {
    if (line.rfind("TM=", 0) != 0) continue;
    std::string shown = line.substr(3);
    if (!shown.empty() && shown.back() == ';') shown.pop_back();
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    return shown;
  }
  return "(no TM= line)";
}

TEST_F(DriverAgreement, OnWhatTheCalibratorShowsOfAnInstruction) {
  std::vector<char> buffer(50000);
  for (std::size_t length = 1; length <= 40; ++length) {
    SCOPED_TRACE(length);
    TagFixture f;
    f.setup = Letters(length);
    LPWSTR location = nullptr;
    ASSERT_EQ(
        translator_.BuildProcedureText(buffer.data(), static_cast<int>(buffer.size()), f.tag.c_str(), nullptr, &f.comm,
                                       &f.in, &f.out, &f.relation, &f.test, f.setup.c_str(), nullptr, &location),
        FCI_OK);
    CoTaskMemFree(location);
    // fci quotes what the calibrator shows when it shows less than the whole instruction.
    std::string shown_by_fci(f.setup.begin(), f.setup.end());
    for (const std::string& note : host::CheckTagTexts(Definition(f), std::nullopt).notes) {
      const std::size_t quote = note.find('"');
      if (quote != std::string::npos) shown_by_fci = note.substr(quote + 1, note.rfind('"') - quote - 1);
    }
    EXPECT_EQ(shown_by_fci, ShownByTheProcedure(buffer.data()));
  }
}

}  // namespace
