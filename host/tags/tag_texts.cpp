/*
 * Judges the setup text, then the cleanup text, and returns the first that would break the
 * procedure; an absent text passes.
 */
#include "host/tags/tag_texts.h"

#include <cstddef>

#include "calibrators/procedure_texts.h"

namespace host {
namespace {

using calibrators::BreaksProcedureText;
// What a TM= message of the procedure shows of an instruction.
constexpr std::size_t kCarriedInstruction = calibrators::kShownInstructionLength;

// Stops at the end of the text, at `carried` characters or at the first character above U+00FF,
// whichever comes first. With 20 carried, a quotation mark at index 19 counts and one at index 20
// does not.
bool Breaks(const std::u16string& text, std::size_t carried) {
  for (std::size_t i = 0; i < text.size() && i < carried; ++i) {
    if (text[i] > 0xFF) return false;  // the driver's text stops here
    if (BreaksProcedureText(text[i])) return true;
  }
  return false;
}

}  // namespace

std::optional<TextRefusal> TextTheProcedureCannotCarry(const TagDefinition& tag) {
  const std::string carried = "holds a quotation mark or a control character within the " +
                              std::to_string(kCarriedInstruction) +
                              " characters the procedure carries, which would break the procedure";
  if (tag.setup && Breaks(*tag.setup, kCarriedInstruction)) return TextRefusal{"setup", carried};
  if (tag.cleanup && Breaks(*tag.cleanup, kCarriedInstruction)) return TextRefusal{"cleanup", carried};
  return std::nullopt;
}

}  // namespace host
