// Whatever registry script the registrar is given: it is read without going past its end,
// applied for registration and then for unregistration, and a script it cannot read changes
// nothing. Input: the script text (with %MODULE% standing for a module path).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "com/registry_script.h"
#include "fuzz/scratch_hive.h"
#include "platform/registry.h"

namespace {

namespace reg = platform::registry;

// Every key below HKEY_CLASSES_ROOT, depth first, as one text.
std::string Keys(reg::Root root, const std::string& path) {
  reg::Key key;
  if (reg::OpenKey(root, path, reg::Access::Query, key) != reg::Status::Ok) return {};
  std::vector<std::string> names;
  reg::ListSubkeys(key, names);
  std::string text;
  for (const std::string& name : names) {
    const std::string child = path.empty() ? name : path + "\\" + name;
    text += child + "\n" + Keys(root, child);
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::UseScratchHive();
  fuzz::EmptyHive();
  const std::string script(reinterpret_cast<const char*>(data), size);
  const com::ScriptReplacements replacements = {{"MODULE", com::QuoteForScript("/opt/it's/hvc740.so")}};
  const std::string before = Keys(reg::Root::ClassesRoot, "");
  const HRESULT registered = com::ApplyRegistryScript(script, replacements, com::ScriptMode::Register);
  if (registered == E_INVALIDARG && Keys(reg::Root::ClassesRoot, "") != before) __builtin_trap();
  com::ApplyRegistryScript(script, replacements, com::ScriptMode::Unregister);
  return 0;
}
