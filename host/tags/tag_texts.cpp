#include "host/tags/tag_texts.h"

#include <cstddef>

namespace host {
namespace {

// What a TM= message of the procedure shows of an instruction.
constexpr std::size_t kCarriedInstruction = 20;

bool BreaksTheProcedure(char16_t c) { return c == u'"' || c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool Breaks(const std::u16string& text, std::size_t carried) {
  for (std::size_t i = 0; i < text.size() && i < carried; ++i) {
    if (text[i] > 0xFF) return false;  // the driver's text stops here
    if (BreaksTheProcedure(text[i])) return true;
  }
  return false;
}

}  // namespace

std::optional<TextRefusal> TextTheProcedureCannotCarry(const TagDefinition& tag) {
  if (tag.tag) {
    for (char16_t c : *tag.tag) {
      if (BreaksTheProcedure(c)) {
        return TextRefusal{"tag", "holds a quotation mark or a control character, which would break the procedure"};
      }
    }
  }
  const std::string carried = "holds a quotation mark or a control character within the " +
                              std::to_string(kCarriedInstruction) +
                              " characters the procedure carries, which would break the procedure";
  if (tag.setup && Breaks(*tag.setup, kCarriedInstruction)) return TextRefusal{"setup", carried};
  if (tag.cleanup && Breaks(*tag.cleanup, kCarriedInstruction)) return TextRefusal{"cleanup", carried};
  return std::nullopt;
}

}  // namespace host
