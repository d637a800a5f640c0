#include "sim/nameplates.h"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/bounded_file.h"

namespace sim {
namespace {

using json = nlohmann::json;

// A tags file is a few megabytes at most; a longer file (or a device that never ends) is no
// tags file and is refused before it fills the memory.
constexpr std::size_t kMaxFileBytes = 8u << 20;
// The tags are three levels down; text nested far deeper is refused while it is parsed.
constexpr int kMaxDepth = 32;
// The longest serial number the instrument takes as the answer to its DUT S/N prompt.
constexpr std::size_t kMaxSerial = 24;

struct TooDeep {};

// `utf8` (well formed: the parser checked it) in one byte a character; none when it holds a
// character beyond U+00FF.
std::optional<std::string> InstrumentCharacters(const std::string& utf8) {
  std::string text;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x80) {
      text += static_cast<char>(byte);
    } else if ((byte == 0xC2 || byte == 0xC3) && i + 1 < utf8.size()) {
      const auto next = static_cast<unsigned char>(utf8[++i]);
      text += static_cast<char>(((byte & 0x03u) << 6) | (next & 0x3Fu));
    } else {
      return std::nullopt;
    }
  }
  return text;
}

// Whether the technician can type `serial` at the instrument as it stands.
bool Typeable(const std::string& serial) {
  if (serial.empty() || serial.size() > kMaxSerial) return false;
  for (const char c : serial) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) return false;
  }
  return true;
}

// The string `key` of `device` in the instrument's characters; none when there is no such
// string or it cannot be carried.
std::optional<std::string> Text(const json& device, const char* key) {
  const auto found = device.find(key);
  if (found == device.end() || !found->is_string()) return std::nullopt;
  return InstrumentCharacters(found->get<std::string>());
}

}  // namespace

bool ParseNameplates(std::string_view text, const std::string& file_name, std::map<std::string, std::string>& serials,
                     std::string& error) {
  serials.clear();
  json document;
  try {
    document = json::parse(text.begin(), text.end(), [](int depth, json::parse_event_t, json&) {
      if (depth > kMaxDepth) throw TooDeep{};
      return true;
    });
  } catch (const TooDeep&) {
    error = file_name + ": nested deeper than " + std::to_string(kMaxDepth) + " levels; not a tags file";
    return false;
  } catch (const std::exception& problem) {
    error = file_name + ": not valid JSON (" + problem.what() + ")";
    return false;
  }
  const auto tags = document.is_object() ? document.find("tags") : document.end();
  if (!document.is_object() || tags == document.end() || !tags->is_array()) {
    error = file_name + ": expected an object with an array \"tags\"; not a tags file";
    return false;
  }
  for (const json& device : *tags) {
    if (!device.is_object()) continue;
    const std::optional<std::string> tag = Text(device, "tag");
    const std::optional<std::string> serial = Text(device, "serial");
    if (tag && serial && Typeable(*serial)) serials.emplace(*tag, *serial);
  }
  return true;
}

bool ReadNameplates(const std::string& path, std::map<std::string, std::string>& serials, std::string& error) {
  serials.clear();
  std::string text;
  const platform::FileRead read = platform::ReadBoundedFile(path, kMaxFileBytes, text);
  if (read != platform::FileRead::Read) {
    error = platform::FileReadProblem(read, path,
                                      "larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB; not a tags file");
    return false;
  }
  return ParseNameplates(text, path, serials, error);
}

}  // namespace sim
