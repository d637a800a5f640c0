/*
 * Writes registry keys as REGEDIT4 text. ExportRegistry resolves the root and the path, ExportKey
 * walks down from there, printing a key before its subkeys, and ValueText renders one value per
 * line. A key given by name is opened once as a probe before the heading is written, so a wrong
 * name yields an error and leaves the output untouched.
 */
#include "host/cli/registry_export.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <vector>

#include "host/cli/commands.h"
#include "platform/registry.h"

namespace host {
namespace {

namespace reg = platform::registry;

struct RootName {
  reg::Root root;
  const char* name;
  const char* abbreviation;
};
constexpr RootName kRoots[] = {
    {reg::Root::ClassesRoot, "HKEY_CLASSES_ROOT", "HKCR"},
    {reg::Root::LocalMachine, "HKEY_LOCAL_MACHINE", "HKLM"},
    {reg::Root::CurrentUser, "HKEY_CURRENT_USER", "HKCU"},
};

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts are needed because std::toupper is undefined for negative values, which a plain
    // char above 127 may be.
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Backslashes and quotes are escaped, so C:\a is written as "C:\\a".
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string HexBytes(const std::vector<std::uint8_t>& data) {
  std::string out;
  // Two hex digits and the NUL need three characters. The bytes 1 and 255 come out as "01,ff".
  char byte[4];
  for (std::size_t i = 0; i < data.size(); ++i) {
    std::snprintf(byte, sizeof byte, "%02x", data[i]);
    if (i > 0) out += ',';
    out += byte;
  }
  return out;
}

std::string ValueText(const reg::Value& value) {
  // The unnamed default value of a key is written as a bare @, without quotes.
  const std::string name = value.name.empty() ? "@" : Quoted(value.name);
  // The scan is also bounded by the data size, since the stored text need not end in a NUL.
  if (value.type == reg::kTypeString) {
    // The text up to its first NUL.
    const auto* bytes = reinterpret_cast<const char*>(value.data.data());
    std::size_t length = 0;
    while (length < value.data.size() && bytes[length] != '\0') ++length;
    return name + "=" + Quoted(std::string_view(bytes, length));
  }
  // Bytes are stored lowest first: 2a 01 00 00 gives dword:0000012a. A value of this type with
  // another length falls through to the hex(type) form, which keeps its bytes as they are.
  if (value.type == reg::kTypeDword && value.data.size() == 4) {
    // The top byte is widened to unsigned before the shift, since moving a set high bit into the
    // sign of an int would be wrong.
    const std::uint32_t number = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                                 (static_cast<std::uint32_t>(value.data[3]) << 24);
    char text[16];
    std::snprintf(text, sizeof text, "dword:%08x", static_cast<unsigned>(number));
    return name + "=" + text;
  }
  if (value.type == reg::kTypeBinary) return name + "=hex:" + HexBytes(value.data);
  return name + "=hex(" + std::to_string(value.type) + "):" + HexBytes(value.data);
}

void ExportKey(reg::Root root, const std::string& root_name, const std::string& path, std::ostream& out) {
  reg::Key key;
  // A key that cannot be opened is left out together with everything below it, and the export goes
  // on.
  if (reg::OpenKey(root, path, reg::Access::Query, key) != reg::Status::Ok) return;
  std::vector<reg::Value> values;
  std::vector<std::string> subkeys;
  reg::ListValues(key, values);
  reg::ListSubkeys(key, subkeys);
  // Closed before the recursion, so a deep tree does not hold one open key per level.
  key.Close();
  out << "[" << root_name << (path.empty() ? "" : "\\" + path) << "]\n";
  for (const reg::Value& value : values) out << ValueText(value) << "\n";
  out << "\n";
  // Below the root itself the subkey name stands alone; otherwise "A" and "B" join as "A\B", so no
  // path starts with a backslash.
  for (const std::string& name : subkeys) ExportKey(root, root_name, path.empty() ? name : path + "\\" + name, out);
}

}  // namespace

bool ExportRegistry(std::string_view key, std::ostream& out, std::string& error) {
  if (key.empty()) {
    out << "REGEDIT4\n\n";
    for (const RootName& root : kRoots) ExportKey(root.root, root.name, "", out);
    return true;
  }
  const std::size_t slash = key.find('\\');
  // Without a backslash `slash` is npos, and substr then takes the whole key as the root.
  // "HKCR\CLSID\" splits into "HKCR" and "CLSID", its trailing backslash dropped.
  const std::string_view root_text = key.substr(0, slash);
  std::string path = slash == std::string_view::npos ? std::string() : std::string(key.substr(slash + 1));
  while (!path.empty() && path.back() == '\\') path.pop_back();
  for (const RootName& root : kRoots) {
    if (!SameWord(root_text, root.name) && !SameWord(root_text, root.abbreviation)) continue;
    reg::Key probe;
    if (reg::OpenKey(root.root, path, reg::Access::Query, probe) != reg::Status::Ok) {
      error = "no key " + std::string(key) + " in " + reg::HivePath();
      return false;
    }
    out << "REGEDIT4\n\n";
    // Headings carry the full root name even when the key was given with an abbreviation such as
    // HKCR.
    ExportKey(root.root, root.name, path, out);
    return true;
  }
  error = "\"" + std::string(root_text) + "\" is not a root (HKEY_CLASSES_ROOT, HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER)";
  return false;
}

void AddRegistryCommands(CLI::App& app, int& exit_code) {
  CLI::App* reg_command = app.add_subcommand("reg", "look into the registry hive");
  reg_command->require_subcommand(1);
  // Static because the parser fills it after this function has returned; the callback reads it
  // then, and likewise writes to the caller's `exit_code`.
  static std::string key;
  CLI::App* export_command =
      reg_command->add_subcommand("export", "print the hive, or one key and all below it, as REGEDIT4 text");
  export_command->add_option("KEY", key, "e.g. HKEY_CLASSES_ROOT\\CLSID (default: the whole hive)");
  export_command->callback([&exit_code] {
    std::string error;
    if (!ExportRegistry(key, std::cout, error)) {
      std::cerr << "fci: " << error << "\n";
      exit_code = 1;
      return;
    }
    exit_code = 0;
  });
}

}  // namespace host
