#include "host/tags/tag_checks.h"

#include "calibrators/models.h"
#include "calibrators/procedure_texts.h"
#include "host/tags/tag_texts.h"

namespace host {
namespace {

using calibrators::kMaxSerialLength;
using calibrators::kMaxTagLength;
using calibrators::kShownInstructionLength;

// The text in 8-bit form for a message: characters beyond U+00FF as '?'.
std::string Shown(const std::u16string& text) {
  std::string narrow;
  for (char16_t c : text) narrow += c < 0x80 ? static_cast<char>(c) : '?';
  return narrow;
}

// The driver turns texts into the instrument's 8-bit characters and stops at the first one
// beyond U+00FF (and refuses such a tag): the rest of the text would be lost without a word.
bool HasCharacterBeyondLatin1(const std::u16string& text) {
  for (char16_t c : text) {
    if (c > 0xFF) return true;
  }
  return false;
}

// Why the driver refuses the device tag itself with FCI_ERR_TAG, or empty. The tag is the
// procedure's name and is written whole.
std::string TagRefusal(const TagDefinition& tag) {
  if (!tag.tag) return "the device tag is missing";
  for (char16_t c : *tag.tag) {
    if (calibrators::IsCharacterNotInTags(c)) {
      return "the device tag \"" + Shown(*tag.tag) + "\" holds a character the instrument does not take";
    }
  }
  for (char16_t c : *tag.tag) {
    if (calibrators::BreaksProcedureText(c)) {
      return "the device tag holds a quotation mark or a control character, which would break the procedure";
    }
  }
  if (HasCharacterBeyondLatin1(*tag.tag)) {
    return "the device tag \"" + Shown(*tag.tag) +
           "\" holds a character beyond U+00FF, which the instrument's character set cannot carry";
  }
  return "";
}

}  // namespace

std::string WhyTheTextsAreRefused(const TagDefinition& tag) {
  if (std::string refusal = TagRefusal(tag); !refusal.empty()) return refusal;
  if (const std::optional<TextRefusal> text = TextTheProcedureCannotCarry(tag)) {
    return std::string("field \"") + text->field + "\" " + text->problem;
  }
  return "";
}

TagTextCheck CheckTagTexts(const TagDefinition& tag, const std::optional<std::string>& model) {
  TagTextCheck check;
  const auto refuse = [&check](tagFCISTATUS status, const std::string& problem) {
    if (check.status == FCI_OK) check.status = status;
    check.problems.push_back(problem);
  };
  if (std::string refusal = TagRefusal(tag); !refusal.empty()) refuse(FCI_ERR_TAG, refusal);
  if (tag.tag) {
    if (tag.tag->size() > kMaxTagLength) {
      refuse(FCI_ERR_TAGLENGTH, "the device tag has " + std::to_string(tag.tag->size()) + " characters; at most " +
                                    std::to_string(kMaxTagLength) + " fit");
    }
  }
  if (tag.serial && tag.serial->size() > kMaxSerialLength) {
    refuse(FCI_ERR_SNLENGTH, "the serial number has " + std::to_string(tag.serial->size()) + " characters; at most " +
                                 std::to_string(kMaxSerialLength) + " fit");
  }
  const std::pair<const char*, const std::optional<std::u16string>*> texts[] = {
      {"the setup instructions", &tag.setup}, {"the cleanup instructions", &tag.cleanup}};
  for (const auto& [name, text] : texts) {
    if (*text && HasCharacterBeyondLatin1((*text)->substr(0, kShownInstructionLength))) {
      check.notes.push_back(std::string(name) + " hold a character beyond U+00FF; the instrument's text stops there");
    }
  }
  for (const auto& [name, text] : texts) {
    if (*text && (*text)->size() > kShownInstructionLength) {
      check.notes.push_back(std::string(name) + " have " + std::to_string((*text)->size()) +
                            " characters; the instrument shows only the first " +
                            std::to_string(kShownInstructionLength) + ": \"" +
                            Shown((*text)->substr(0, kShownInstructionLength)) + "\"");
    }
  }
  if (model && tag.has_test && tag.test.TestType == FCI_TYPE_PROPORTIONAL) {
    const WORD power = tag.test.Test.wPowerSource;
    if (calibrators::CalibratorPowersLoop(power)) {
      for (const char* unpowered : calibrators::kModelsWithoutLoopPower) {
        if (model->find(unpowered) != std::string::npos) {
          refuse(FCI_ERR_POWER, "the " + *model +
                                    " supplies no loop power, and the test asks the instrument to "
                                    "power the device (power_source " +
                                    std::to_string(power) + ")");
          break;
        }
      }
    }
  }
  return check;
}

}  // namespace host
