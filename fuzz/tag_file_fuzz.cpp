// Whatever a tags file holds: the reader either gives tags or refuses the file with a message
// that names it; it never throws, never aborts, and a tag it gives is safe to hand on (every
// wide text terminated, every record readable).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/tags/tag_file.h"

namespace {

volatile std::uint32_t g_sink = 0;

void Touch(TagDefinition& tag) {
  for (auto* text : {&tag.tag, &tag.serial, &tag.setup, &tag.cleanup}) {
    if (LPWSTR wide = WideOrNull(*text)) {
      std::size_t length = 0;
      while (wide[length] != 0) ++length;
      if (length != (*text)->size()) __builtin_trap();  // a NUL inside is cut off by the driver
      g_sink = g_sink + static_cast<std::uint32_t>(length);
    }
  }
  if (tag.Test() != nullptr) g_sink = g_sink + tag.Test()->Test.wNumTestPoints;
  if (tag.Input() != nullptr) g_sink = g_sink + tag.Input()->DevType;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<TagDefinition> tags;
  std::string error;
  if (ParseTagFile(text, "fuzz.json", tags, error)) {
    if (!error.empty()) __builtin_trap();
    for (TagDefinition& tag : tags) Touch(tag);
  } else if (error.rfind("fuzz.json: ", 0) != 0 || !tags.empty()) {
    __builtin_trap();
  }
  return 0;
}
