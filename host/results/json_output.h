// The JSON that fci writes for other programs: every document starts with the version of its
// layout ("schema", a number, as the results file has it) and, beside the results file, what
// it holds ("kind"), so that a reader can refuse a document it does not know.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace host {

// Raised when a document changes in a way an existing reader would misread.
inline constexpr int kJsonSchemaVersion = 1;

// {"schema": 1, "kind": "fci.<kind>"}, to which a command adds its own keys.
inline nlohmann::ordered_json VersionedDocument(const std::string& kind) {
  return {{"schema", kJsonSchemaVersion}, {"kind", "fci." + kind}};
}

// Indented by two, ending in a newline; texts that are not valid UTF-8 are replaced, never
// thrown over.
inline std::string JsonText(const nlohmann::ordered_json& document) {
  return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace host
