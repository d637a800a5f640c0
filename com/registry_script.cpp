/*
 * Turns a registry script into changes of the registry, or takes those changes back.
 * ApplyRegistryScript runs the stages in order: Expand fills in the replacements, Tokenize splits
 * the result into words, Parser builds a tree of keys for each root, and RegisterKey or
 * UnregisterKey walks that tree. The first three stages work only in memory, so a script that
 * cannot be read fails before the registry is touched. The walkers pass paths down from the root
 * and stop at the first registry status they do not tolerate, leaving earlier changes in place.
 */
#include "com/registry_script.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/registry.h"

namespace com {
namespace {

namespace reg = platform::registry;

// The quoted flag outlives the quotes themselves: it is what lets '{' or 'val' in quotes be a
// plain name while the bare word keeps its meaning.
struct Token {
  std::string text;
  bool quoted = false;
};

// The type decides which of text and number is meaningful. The name stays empty for a default
// value.
struct ScriptValue {
  std::string name;
  std::uint32_t type = reg::kTypeString;
  std::string text;          // kTypeString
  std::uint32_t number = 0;  // kTypeDword
};

// One key with everything nested below it. An absent default_value means the script gave no "=",
// and registration then leaves whatever default the key already has.
struct ScriptKey {
  std::string name;
  bool force_remove = false;
  bool no_remove = false;
  std::optional<ScriptValue> default_value;
  std::vector<ScriptValue> values;
  std::vector<ScriptKey> children;
};

struct ScriptRoot {
  reg::Root root;
  std::vector<ScriptKey> keys;
};

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The casts matter: tolower is undefined for a negative char, which a byte above 0x7F can be.
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Replaces %NAME% and %%; false for an unknown or unterminated name.
bool Expand(std::string_view script, const ScriptReplacements& replacements, std::string& out) {
  out.clear();
  out.reserve(script.size());
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (script[i] != '%') {
      out += script[i];
      continue;
    }
    // For "%MODULE%" the text between the two signs is looked up as MODULE. For "%%" the second
    // sign follows at once, the name is empty and one percent sign is written.
    const std::size_t end = script.find('%', i + 1);
    if (end == std::string_view::npos) return false;
    const std::string_view name = script.substr(i + 1, end - i - 1);
    if (name.empty()) {
      out += '%';
    } else {
      const auto found = replacements.find(name);
      if (found == replacements.end()) return false;
      out += found->second;
    }
    // Continues after the closing sign of the script, not inside the inserted text, so a percent
    // sign in a replacement is kept as it is and never expanded again.
    i = end;
  }
  return true;
}

// Splits on white space alone, so an unquoted "{guid}" is one word, while a brace meant as a
// symbol must stand by itself. Returns false only for a string that is never closed.
bool Tokenize(std::string_view text, std::vector<Token>& tokens) {
  std::size_t i = 0;
  while (true) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i == text.size()) return true;
    Token token;
    if (text[i] == '\'') {
      token.quoted = true;
      ++i;
      while (true) {
        if (i == text.size()) return false;  // unterminated string
        if (text[i] == '\'') {
          // A doubled quote is one quote of the text, so 'it''s' yields it's. A single one ends
          // the string.
          if (i + 1 < text.size() && text[i + 1] == '\'') {
            token.text += '\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        token.text += text[i++];
      }
    } else {
      while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) token.text += text[i++];
    }
    tokens.push_back(std::move(token));
  }
}

// A recursive descent over the tokens with next_ as the only position; it moves forward and never
// back. A failure leaves the roots partly filled, so the caller must drop them.
class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  bool Parse(std::vector<ScriptRoot>& roots) {
    while (!AtEnd()) {
      ScriptRoot root{};
      if (!ParseRootName(root.root) || !Expect("{") || !ParseBody(nullptr, root.keys)) return false;
      roots.push_back(std::move(root));
    }
    return true;
  }

 private:
  bool AtEnd() const { return next_ == tokens_.size(); }
  const Token* Peek() const { return AtEnd() ? nullptr : &tokens_[next_]; }
  bool IsSymbol(const Token* token, std::string_view symbol) const {
    return token != nullptr && !token->quoted && token->text == symbol;
  }
  bool Expect(std::string_view symbol) {
    if (!IsSymbol(Peek(), symbol)) return false;
    ++next_;
    return true;
  }
  // A key or value name: any token but the three symbols.
  bool TakeName(std::string& name) {
    const Token* token = Peek();
    if (token == nullptr || IsSymbol(token, "{") || IsSymbol(token, "}") || IsSymbol(token, "=")) return false;
    name = token->text;
    ++next_;
    // An empty name passes only when it was written as ''.
    return !name.empty() || token->quoted;
  }

  bool ParseRootName(reg::Root& root) {
    const Token* token = Peek();
    if (token == nullptr || token->quoted) return false;
    const std::string& word = token->text;
    if (SameWord(word, "HKCR") || SameWord(word, "HKEY_CLASSES_ROOT")) {
      root = reg::Root::ClassesRoot;
    } else if (SameWord(word, "HKLM") || SameWord(word, "HKEY_LOCAL_MACHINE")) {
      root = reg::Root::LocalMachine;
    } else if (SameWord(word, "HKCU") || SameWord(word, "HKEY_CURRENT_USER")) {
      root = reg::Root::CurrentUser;
    } else {
      return false;
    }
    ++next_;
    return true;
  }

  // "s 'text'" or "d number".
  bool ParseTypedValue(ScriptValue& value) {
    const Token* type = Peek();
    if (type == nullptr || type->quoted) return false;
    ++next_;
    const Token* data = Peek();
    // Only bare braces are refused as data; a quoted brace is ordinary text.
    if (data == nullptr || IsSymbol(data, "{") || IsSymbol(data, "}")) return false;
    ++next_;
    if (SameWord(type->text, "s")) {
      value.type = reg::kTypeString;
      value.text = data->text;
      return true;
    }
    if (SameWord(type->text, "d")) {
      value.type = reg::kTypeDword;
      std::string_view digits = data->text;
      int base = 10;
      // "0x1F" is read as 1F in base 16, giving 31. A lone "0x" is too short for this branch,
      // stays decimal and is refused below because reading stops at the x.
      if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
        base = 16;
      }
      const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value.number, base);
      // The whole word must be digits and fit 32 bits: "12a" stops early, and "-1" and 4294967296
      // give an error.
      return error == std::errc() && end == digits.data() + digits.size() && !digits.empty();
    }
    return false;
  }

  // Keys and named values up to the closing brace; `owner` is null at the root, where named
  // values have no key to live in.
  bool ParseBody(ScriptKey* owner, std::vector<ScriptKey>& keys) {
    while (true) {
      const Token* token = Peek();
      // Running out of tokens here means a closing brace is missing.
      if (token == nullptr) return false;
      if (IsSymbol(token, "}")) {
        ++next_;
        return true;
      }
      // Only the bare word starts a named value; a key called val has to be quoted.
      if (!token->quoted && SameWord(token->text, "val")) {
        ++next_;
        ScriptValue value;
        if (owner == nullptr || !TakeName(value.name) || !Expect("=") || !ParseTypedValue(value)) return false;
        owner->values.push_back(std::move(value));
        continue;
      }
      ScriptKey key;
      // The flags may come in any order and repeat. A key that bears one of these words as its
      // name must be quoted, which ends the loop.
      while (Peek() != nullptr && !Peek()->quoted) {
        if (SameWord(Peek()->text, "ForceRemove")) {
          key.force_remove = true;
        } else if (SameWord(Peek()->text, "NoRemove")) {
          key.no_remove = true;
        } else {
          break;
        }
        ++next_;
      }
      if (!TakeName(key.name)) return false;
      if (Expect("=")) {
        ScriptValue value;
        if (!ParseTypedValue(value)) return false;
        key.default_value = std::move(value);
      }
      // Without an opening brace the key simply has no body. The nested call fills this local key
      // through its address, so the key may be moved into the list only afterwards.
      if (Expect("{") && !ParseBody(&key, key.children)) return false;
      keys.push_back(std::move(key));
    }
  }

  std::vector<Token> tokens_;
  std::size_t next_ = 0;
};

HRESULT FromStatus(reg::Status status) {
  switch (status) {
    case reg::Status::Ok: return S_OK;
    case reg::Status::AccessDenied: return E_ACCESSDENIED;
    case reg::Status::BadName: return HRESULT_FROM_WIN32(123);  // ERROR_INVALID_NAME
    default: return REGDB_E_WRITEREGDB;
  }
}

reg::Status SetScriptValue(const reg::Key& key, const std::string& name, const ScriptValue& value) {
  if (value.type == reg::kTypeDword) return reg::SetDword(key, name, value.number);
  return reg::SetString(key, name, value.text);
}

std::string Child(const std::string& parent, const std::string& name) {
  return parent.empty() ? name : parent + "\\" + name;
}

// Writes the key before its children, each of which gets the full path from the root. Keys written
// before a failure stay; undoing them is the caller's task.
HRESULT RegisterKey(reg::Root root, const std::string& parent, const ScriptKey& script_key) {
  const std::string path = Child(parent, script_key.name);
  if (script_key.force_remove) {
    const reg::Status deleted = reg::DeleteTree(root, path);
    // On a first registration there is nothing to delete, so NotFound is accepted.
    if (deleted != reg::Status::Ok && deleted != reg::Status::NotFound) return FromStatus(deleted);
  }
  reg::Key key;
  reg::Status status = reg::CreateKey(root, path, key);
  if (status != reg::Status::Ok) return FromStatus(status);
  if (script_key.default_value) {
    // The empty name addresses the default value of the key.
    status = SetScriptValue(key, "", *script_key.default_value);
    if (status != reg::Status::Ok) return FromStatus(status);
  }
  for (const ScriptValue& value : script_key.values) {
    status = SetScriptValue(key, value.name, value);
    if (status != reg::Status::Ok) return FromStatus(status);
  }
  for (const ScriptKey& child : script_key.children) {
    const HRESULT hr = RegisterKey(root, path, child);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// A key at the top of HKEY_CLASSES_ROOT that leads to a class through its CLSID subkey (a
// ProgID) is one for 32-bit and 64-bit programs alike, while the class keys are kept apart:
// it is still needed while the other view registers the class (the module of the other
// width, installed beside this one).
bool ClassRegisteredInOtherView(reg::Root root, const std::string& parent, const ScriptKey& script_key) {
  if (root != reg::Root::ClassesRoot || !parent.empty()) return false;
  for (const ScriptKey& child : script_key.children) {
    if (SameWord(child.name, "CLSID") && child.default_value && child.default_value->type == reg::kTypeString)
      return reg::KeyInOtherView(root, "CLSID\\" + child.default_value->text + "\\InprocServer32");
  }
  return false;
}

// Works from the deepest keys up, because a key can be deleted only once its subkeys are gone. The
// check for the other view comes first, so a key it protects is left with its whole subtree
// untouched.
HRESULT UnregisterKey(reg::Root root, const std::string& parent, const ScriptKey& script_key) {
  if (ClassRegisteredInOtherView(root, parent, script_key)) return S_OK;
  const std::string path = Child(parent, script_key.name);
  for (const ScriptKey& child : script_key.children) {
    const HRESULT hr = UnregisterKey(root, path, child);
    if (FAILED(hr)) return hr;
  }
  reg::Key key;
  reg::Status status = reg::OpenKey(root, path, reg::Access::Full, key);
  // The key is already gone, perhaps from an earlier pass of the same script, which counts as
  // done.
  if (status == reg::Status::NotFound) return S_OK;
  if (status != reg::Status::Ok) return FromStatus(status);
  for (const ScriptValue& value : script_key.values) {
    // Only named values are deleted one by one; the default value goes with the key itself, so a
    // NoRemove key keeps it.
    status = reg::DeleteValue(key, value.name);
    if (status != reg::Status::Ok && status != reg::Status::NotFound) return FromStatus(status);
  }
  // The handle is given up before the key it refers to is deleted.
  key.Close();
  if (script_key.no_remove) return S_OK;
  // A key that still has subkeys the script does not name stays, with its values.
  status = reg::DeleteKey(root, path);
  if (status != reg::Status::Ok && status != reg::Status::NotFound && status != reg::Status::HasSubkeys) {
    return FromStatus(status);
  }
  return S_OK;
}

}  // namespace

// Keeps a text from ending the quoted string it is inserted into: Bob's becomes Bob''s, which
// Tokenize reads back as Bob's.
std::string QuoteForScript(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size());
  for (char c : text) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted;
}

HRESULT ApplyRegistryScript(std::string_view script, const ScriptReplacements& replacements, ScriptMode mode) {
  std::string expanded;
  std::vector<Token> tokens;
  if (!Expand(script, replacements, expanded) || !Tokenize(expanded, tokens)) return E_INVALIDARG;
  std::vector<ScriptRoot> roots;
  if (!Parser(std::move(tokens)).Parse(roots)) return E_INVALIDARG;
  // Keys are handled in script order in both modes, and the first failure ends the work without
  // rolling back.
  for (const ScriptRoot& root : roots) {
    for (const ScriptKey& key : root.keys) {
      const HRESULT hr =
          mode == ScriptMode::Register ? RegisterKey(root.root, "", key) : UnregisterKey(root.root, "", key);
      if (FAILED(hr)) return hr;
    }
  }
  return S_OK;
}

}  // namespace com
