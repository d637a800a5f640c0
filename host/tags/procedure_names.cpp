/*
 * Finds the tags that would share one instrument file name and words a message for each such
 * group. The shortened name from InstrumentFileName is the key for grouping; the full tag texts
 * are compared only to choose the wording.
 */
#include "host/tags/procedure_names.h"

namespace host {
namespace {

// The characters of the NM: line: the driver's field holds 20.
constexpr std::size_t kNameCharacters = 20;

// "0 and 2", "0, 2 and 4".
std::string Indexes(const std::vector<std::size_t>& indexes) {
  std::string text;
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == indexes.size() ? " and " : ", ") + std::to_string(indexes[i]);
  }
  return text;
}

}  // namespace

std::string InstrumentFileName(const std::u16string& tag) {
  std::string name;
  // Stops at the first character above 0xFF rather than skipping it, so a text that begins with
  // one gives an empty name. The limit counts characters, not the bytes of the result, which can
  // reach 40.
  for (std::size_t i = 0; i < tag.size() && i < kNameCharacters && tag[i] <= 0xFF; ++i) {
    const char16_t c = tag[i];
    if (c < 0x80) {
      name += static_cast<char>(c);
    } else {
      // Two-byte UTF-8: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
      name += static_cast<char>(0xC0 | (c >> 6));
      name += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return name;
}

std::vector<FileClash> TagsNamingOneFile(const std::vector<TagDefinition>& tags) {
  std::vector<FileClash> clashes;
  std::vector<bool> taken(tags.size(), false);
  for (std::size_t first = 0; first < tags.size(); ++first) {
    // A tag already gathered into an earlier group must not start a second, smaller one.
    if (taken[first] || !tags[first].tag) continue;
    FileClash clash{InstrumentFileName(*tags[first].tag), {first}, ""};
    bool same_text = true;
    for (std::size_t other = first + 1; other < tags.size(); ++other) {
      if (taken[other] || !tags[other].tag || InstrumentFileName(*tags[other].tag) != clash.file) continue;
      taken[other] = true;
      clash.tags.push_back(other);
      // Texts can differ and still clash: two of 25 characters that agree in the first 20 give one
      // name.
      same_text = same_text && *tags[other].tag == *tags[first].tag;
    }
    if (clash.tags.size() < 2) continue;
    const std::size_t count = clash.tags.size();
    clash.sentence = same_text ? "the tag \"" + tags[first].display_name + "\" is named " +
                                     (count == 2 ? std::string("twice") : std::to_string(count) + " times") +
                                     " (tags " + Indexes(clash.tags) + ")"
                               : "tags " + Indexes(clash.tags) + " would " + (count == 2 ? "both" : "all") +
                                     " be stored as the procedure \"" + clash.file + "\"";
    clash.sentence +=
        ": the second would replace the first in the instrument, and the upload could not tell their results apart";
    clashes.push_back(std::move(clash));
  }
  return clashes;
}

}  // namespace host
