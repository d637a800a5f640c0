/*
 * Reads a type library's description out of IDL text and writes or removes the registry keys that
 * describe it. Loading finds the text in a module's resource or in a plain file and hands it to
 * the parser, which strips comments, walks the bracketed attribute blocks and fills one
 * TypeLibrary record. Registration and removal both build their key paths from that record's id,
 * version and locale with the same text helpers, so a library is only found again if those fields
 * are unchanged. Nothing is kept between calls except what the registry holds.
 */
#include "platform/typelib.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/registry.h"
#include "platform/resources.h"
#include "platform/task_memory.h"

namespace platform {
namespace {

namespace reg = registry;

// The universal marshaler, the proxy of interfaces described by a type library.
constexpr const char* kUniversalMarshaler = "{00020424-0000-0000-C000-000000000046}";
// A library text larger than this is not ours.
constexpr std::size_t kMaxLibraryText = 1 << 20;

// Registry form of an id: braces and upper-case hex, 38 characters, which with the terminator fit
// the 40-byte buffer.
std::string GuidText(const GUID& id) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(id.Data1), id.Data2, id.Data3, id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3],
                id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
  return text;
}

std::string VersionText(const TypeLibrary& library) {
  return std::to_string(library.major) + "." + std::to_string(library.minor);
}

// Lower-case hex without prefix or padding, as the locale key is named: 1033 gives "409" and 0
// gives "0".
std::string LocaleText(std::uint32_t lcid) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(lcid));
  return text;
}

// IDL text without its comments; string literals are kept as they are.
std::string WithoutComments(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') {
      const std::size_t start = i++;
      while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
      out.append(text.substr(start, (i < text.size() ? i + 1 : text.size()) - start));
    } else if (text.compare(i, 2, "//") == 0) {
      while (i < text.size() && text[i] != '\n') ++i;
      out += '\n';
    } else if (text.compare(i, 2, "/*") == 0) {
      const std::size_t end = text.find("*/", i + 2);
      // Leaves i on the comment's final '/', which the loop's own increment then passes. An
      // unclosed comment swallows the rest of the text.
      i = end == std::string_view::npos ? text.size() : end + 1;
      out += ' ';
    } else {
      out += text[i];
    }
  }
  return out;
}

struct Attribute {
  std::string name;
  std::string argument;  // inside the parentheses, trimmed; empty when there are none
};

std::string Trim(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return std::string(text.substr(begin, end - begin));
}

// Splits "a, b(x, y), c("s")" at the commas outside parentheses and strings.
std::vector<Attribute> SplitAttributes(std::string_view block) {
  std::vector<Attribute> attributes;
  int depth = 0;
  bool in_string = false;
  std::size_t start = 0;
  // Adds the item between start and end. The name runs to the first '(' and the argument to the
  // last ')', so nested parentheses stay in the argument: "version(1.0)" gives "version" and
  // "1.0", while "dual" gives a name alone. Blank items, such as one after a trailing comma, are
  // dropped.
  auto take = [&](std::size_t end) {
    const std::string item = Trim(block.substr(start, end - start));
    if (item.empty()) return;
    Attribute attribute;
    const std::size_t open = item.find('(');
    const std::size_t close = item.rfind(')');
    if (open != std::string::npos && close != std::string::npos && close > open) {
      attribute.name = Trim(std::string_view(item).substr(0, open));
      attribute.argument = Trim(std::string_view(item).substr(open + 1, close - open - 1));
    } else {
      attribute.name = item;
    }
    attributes.push_back(std::move(attribute));
  };
  for (std::size_t i = 0; i < block.size(); ++i) {
    const char c = block[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (c == ',' && depth == 0) {
      take(i);
      start = i + 1;
    }
  }
  // The last item has no comma after it, so it is taken here.
  take(block.size());
  return attributes;
}

// The uuid attribute holds the id without braces, and CLSIDFromText is given it with them.
bool ParseGuid(const std::string& text, GUID& id) { return CLSIDFromText(("{" + text + "}").c_str(), id); }

// "text" with \" and \\ escapes; false when it is not a string literal.
bool ParseString(const std::string& argument, std::string& text) {
  if (argument.size() < 2 || argument.front() != '"' || argument.back() != '"') return false;
  text.clear();
  for (std::size_t i = 1; i + 1 < argument.size(); ++i) {
    // The bound keeps the closing quote out of the text: a backslash right before it is copied as
    // an ordinary character.
    if (argument[i] == '\\' && i + 2 < argument.size()) ++i;
    text += argument[i];
  }
  return true;
}

// Decimal, or hex after 0x. The whole text must be digits and fit 32 bits, so a sign, a blank, a
// trailing letter or an overflow fails.
bool ParseNumber(std::string_view text, std::uint32_t& value) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size();
}

// The two parts are separate numbers, not a decimal fraction: "1.10" is major 1, minor 10. Without
// a dot the minor is 0, but "1." fails because the part after the dot is empty. The outputs are
// written only once both parts are known to fit 16 bits.
bool ParseVersion(std::string_view text, std::uint16_t& major, std::uint16_t& minor) {
  const std::size_t dot = text.find('.');
  std::uint32_t high = 0, low = 0;
  if (!ParseNumber(text.substr(0, dot), high)) return false;
  if (dot != std::string_view::npos && !ParseNumber(text.substr(dot + 1), low)) return false;
  if (high > 0xFFFF || low > 0xFFFF) return false;
  major = static_cast<std::uint16_t>(high);
  minor = static_cast<std::uint16_t>(low);
  return true;
}

bool IsIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The next identifier from `pos`, skipping white space; empty when there is none.
std::string NextWord(const std::string& text, std::size_t& pos) {
  while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  const std::size_t start = pos;
  while (pos < text.size() && IsIdentifierChar(text[pos])) ++pos;
  return text.substr(start, pos - start);
}

// The end of the attribute block opened at `open`, just past its ']'; npos when unclosed.
std::size_t BlockEnd(const std::string& text, std::size_t open) {
  // Brackets inside strings are not counted, and nested pairs raise the depth, so only the ']'
  // that matches the opening one ends the block.
  bool in_string = false;
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[') {
      ++depth;
    } else if (c == ']' && --depth == 0) {
      return i + 1;
    }
  }
  return std::string::npos;
}

// Takes the id and help string and ignores other attributes. False means no uuid was given or one
// of the two values is malformed; the entry may then be partly filled.
bool ParseEntry(const std::vector<Attribute>& attributes, TypeLibEntry& entry) {
  bool has_id = false;
  for (const Attribute& attribute : attributes) {
    if (attribute.name == "uuid") {
      if (!ParseGuid(attribute.argument, entry.id)) return false;
      has_id = true;
    } else if (attribute.name == "helpstring") {
      if (!ParseString(attribute.argument, entry.help)) return false;
    }
  }
  return has_id;
}

// Creates the key and writes its unnamed value, which is what the empty value name selects.
reg::Status SetDefault(reg::Root root, const std::string& path, std::string_view text) {
  reg::Key key;
  const reg::Status status = reg::CreateKey(root, path, key);
  if (status != reg::Status::Ok) return status;
  return reg::SetString(key, "", text);
}

// Compares without regard to case, as registry key names do.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Tells whether a delete left things as removal wants them: the key is gone, was never there, or
// stays because something else still has subkeys under it.
bool Deletable(reg::Status status) {
  return status == reg::Status::Ok || status == reg::Status::NotFound || status == reg::Status::HasSubkeys;
}

}  // namespace

const char* TypeLibSystemKind() { return sizeof(void*) == 8 ? "win64" : "win32"; }

bool ParseTypeLibrary(std::string_view source, TypeLibrary& library) {
  // Cleared first so that nothing from an earlier read survives. After a false return the record
  // may hold part of the new text.
  library = TypeLibrary{};
  const std::string text = WithoutComments(source);
  bool found_library = false;
  // Each pass takes one attribute block and the two words after it, which decide what it
  // describes. Brackets followed by anything other than a library, interface or coclass and a name
  // are passed over.
  for (std::size_t open = text.find('['); open != std::string::npos; open = text.find('[', open)) {
    const std::size_t end = BlockEnd(text, open);
    if (end == std::string::npos) return false;
    std::size_t pos = end;
    const std::string keyword = NextWord(text, pos);
    const std::string name = NextWord(text, pos);
    // The length leaves out both brackets, since end lies one past the ']': for "[ab]" at 0, end
    // is 4 and the length 2.
    const std::vector<Attribute> attributes = SplitAttributes(std::string_view(text).substr(open + 1, end - open - 2));
    if (keyword == "library" && !name.empty()) {
      if (found_library) return false;  // one library per text
      bool has_version = false;
      TypeLibEntry entry;
      if (!ParseEntry(attributes, entry)) return false;
      for (const Attribute& attribute : attributes) {
        if (attribute.name == "version") {
          if (!ParseVersion(attribute.argument, library.major, library.minor)) return false;
          has_version = true;
        } else if (attribute.name == "lcid") {
          if (!ParseNumber(attribute.argument, library.lcid)) return false;
        }
      }
      // The version names the registry key, so a library without one is refused rather than
      // registered as 0.0.
      if (!has_version) return false;
      library.name = name;
      library.id = entry.id;
      library.help = entry.help;
      found_library = true;
    } else if ((keyword == "interface" || keyword == "coclass") && !name.empty()) {
      // "[default] interface X;" inside a class names an interface; only a definition has an id.
      TypeLibEntry entry;
      entry.name = name;
      // A failed ParseEntry only leaves this entry out, whereas for the library itself it fails
      // the whole read.
      if (ParseEntry(attributes, entry))
        (keyword == "interface" ? library.interfaces : library.classes).push_back(entry);
    }
    open = end;
  }
  return found_library;
}

HRESULT LoadTypeLib(const char* path, TypeLibrary& library) {
  if (path == nullptr || path[0] == '\0') return TYPE_E_CANTLOADLIBRARY;
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  // A resource that is found settles the matter: if its text does not parse, the file is not tried
  // as plain text.
  if (FindBinaryResource(path, "TYPELIB", 1, &data, &size)) {
    return ParseTypeLibrary(std::string_view(reinterpret_cast<const char*>(data), size), library)
               ? S_OK
               : TYPE_E_CANTLOADLIBRARY;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) return TYPE_E_CANTLOADLIBRARY;
  std::string text;
  char chunk[4096];
  // The last, short chunk makes read fail while gcount is still positive, so both are tested or
  // the tail of the file would be lost.
  while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
    text.append(chunk, static_cast<std::size_t>(file.gcount()));
    if (text.size() > kMaxLibraryText) return TYPE_E_CANTLOADLIBRARY;
  }
  // Library text never holds a NUL; an image without the resource does.
  if (text.find('\0') != std::string::npos) return TYPE_E_CANTLOADLIBRARY;
  return ParseTypeLibrary(text, library) ? S_OK : TYPE_E_CANTLOADLIBRARY;
}

HRESULT RegisterTypeLib(const TypeLibrary& library, std::string_view path, std::string_view help_dir) {
  const reg::Root root = reg::Root::ClassesRoot;
  const std::string libid = GuidText(library.id);
  const std::string version = "TypeLib\\" + libid + "\\" + VersionText(library);
  // The library's name stands in when it has no help string, so the version key has a description.
  const std::string help = library.help.empty() ? library.name : library.help;
  // The chain stops at the first key that fails. Keys already written stay, as nothing here rolls
  // them back. For version 1.0 and locale 0 the path goes under 1.0\0\win64 in a 64-bit build.
  bool ok = SetDefault(root, version, help) == reg::Status::Ok &&
            SetDefault(root, version + "\\" + LocaleText(library.lcid) + "\\" + TypeLibSystemKind(), path) ==
                reg::Status::Ok &&
            SetDefault(root, version + "\\FLAGS", "0") == reg::Status::Ok &&
            SetDefault(root, version + "\\HELPDIR", help_dir) == reg::Status::Ok;
  for (const TypeLibEntry& entry : library.interfaces) {
    if (!ok) break;
    const std::string key = "Interface\\" + GuidText(entry.id);
    reg::Key typelib;
    // SetDefault writes only the unnamed value, so the TypeLib key is opened again to add the
    // named Version value beside it.
    ok = SetDefault(root, key, entry.name) == reg::Status::Ok &&
         SetDefault(root, key + "\\ProxyStubClsid", kUniversalMarshaler) == reg::Status::Ok &&
         SetDefault(root, key + "\\ProxyStubClsid32", kUniversalMarshaler) == reg::Status::Ok &&
         SetDefault(root, key + "\\TypeLib", libid) == reg::Status::Ok &&
         reg::OpenKey(root, key + "\\TypeLib", reg::Access::Full, typelib) == reg::Status::Ok &&
         reg::SetString(typelib, "Version", VersionText(library)) == reg::Status::Ok;
  }
  return ok ? S_OK : TYPE_E_REGISTRYACCESS;
}

HRESULT UnRegisterTypeLib(const TypeLibrary& library) {
  const reg::Root root = reg::Root::ClassesRoot;
  const std::string libid = GuidText(library.id);
  const std::string library_key = "TypeLib\\" + libid;
  const std::string version = library_key + "\\" + VersionText(library);
  const std::string locale = version + "\\" + LocaleText(library.lcid);
  bool ok = true;

  // Interface keys go only when they name this library: another may have taken them over.
  for (const TypeLibEntry& entry : library.interfaces) {
    const std::string key = "Interface\\" + GuidText(entry.id);
    reg::Key typelib;
    std::string owner;
    if (reg::OpenKey(root, key + "\\TypeLib", reg::Access::Query, typelib) != reg::Status::Ok ||
        reg::GetString(typelib, "", owner) != reg::Status::Ok) {
      continue;
    }
    GUID owner_id{};
    // Owners are compared as ids, not as text. A value that is no id counts as another owner's,
    // and the key is left alone.
    if (!CLSIDFromText(owner.c_str(), owner_id) || !(owner_id == library.id)) continue;
    // The handle lies inside the tree about to be deleted, so it is closed first.
    typelib.Close();
    const reg::Status status = reg::DeleteTree(root, key);
    ok = ok && (status == reg::Status::Ok || status == reg::Status::NotFound);
  }

  // The delete stands before "&& ok" so that it runs even after an earlier failure; swapped, one
  // refusal would skip the rest. Keys go from the innermost outwards, and a locale that still
  // holds another system kind stays without counting as an error.
  ok = Deletable(reg::DeleteKey(root, locale + "\\" + TypeLibSystemKind())) && ok;
  ok = Deletable(reg::DeleteKey(root, locale)) && ok;
  // The version key goes when no other locale is left under it (FLAGS and HELPDIR are its own).
  reg::Key version_key;
  if (reg::OpenKey(root, version, reg::Access::Query, version_key) == reg::Status::Ok) {
    std::vector<std::string> subkeys;
    // If the subkeys cannot be listed, the version is treated as still in use, because DeleteTree
    // would take other locales with it.
    bool others = reg::ListSubkeys(version_key, subkeys) != reg::Status::Ok;
    for (const std::string& name : subkeys) {
      if (!SameName(name, "FLAGS") && !SameName(name, "HELPDIR")) others = true;
    }
    version_key.Close();
    if (!others) {
      const reg::Status status = reg::DeleteTree(root, version);
      ok = ok && (status == reg::Status::Ok || status == reg::Status::NotFound);
    }
  }
  // Other versions of the same library keep this key alive, which Deletable accepts.
  ok = Deletable(reg::DeleteKey(root, library_key)) && ok;
  return ok ? S_OK : TYPE_E_REGISTRYACCESS;
}

}  // namespace platform
