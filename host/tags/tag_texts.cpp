#include "host/tags/tag_texts.h"

#include <optional>
#include <string>

#include "calibrators/procedure_texts.h"

namespace host {
namespace {

bool CannotBeCarried(const std::optional<std::u16string>& text) {
  if (!text) return false;
  for (char16_t c : *text) {
    if (calibrators::BreaksProcedureText(c)) return true;
  }
  return false;
}

}  // namespace

const char* FieldTheProcedureCannotCarry(const TagDefinition& tag) {
  if (CannotBeCarried(tag.tag)) return "tag";
  if (CannotBeCarried(tag.serial)) return "serial";
  if (CannotBeCarried(tag.setup)) return "setup";
  if (CannotBeCarried(tag.cleanup)) return "cleanup";
  return nullptr;
}

}  // namespace host
