/*
 * Registers or unregisters a whole module: its class keys through the registry script, then its
 * type library. Both directions open one registry transaction first, do all their work while it is
 * open, and leave through Committed, which ends it on success and failure alike. The module path
 * feeds both halves, as the text for %MODULE% and as the place where the type library is looked
 * for.
 */
#include "com/server_registration.h"

#include "com/registry_script.h"
#include "platform/registry.h"

namespace com {
namespace {

ScriptReplacements ReplacementsFor(const std::string& module_path) {
  return ScriptReplacements{{"MODULE", QuoteForScript(module_path)}};
}

// A module path may separate its folders with backslashes as well (a Windows path).
constexpr const char* kSeparators = "/\\";

std::string WithExtension(const std::string& path, std::string_view extension) {
  const std::size_t slash = path.find_last_of(kSeparators);
  const std::size_t dot = path.rfind('.');
  // The dot must belong to the file name and not start it: "a.d/server" and "a/.server" get the
  // extension appended, while "a/server.dll" has its own replaced.
  const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (has_extension ? path.substr(0, dot) : path) + std::string(extension);
}

// A registration or unregistration is one change of the hive: another program sees every
// class and the type library of it, or the state before it, never some of the classes. What
// was done is kept whatever the outcome, as it would be without the transaction (a failed
// registration has already undone itself).
HRESULT Committed(platform::registry::Transaction& transaction, HRESULT hr) {
  const bool kept = transaction.Commit() == platform::registry::Status::Ok;
  // An earlier failure is reported in preference to a failed commit; REGDB_E_WRITEREGDB appears
  // only when the work itself succeeded.
  return kept || FAILED(hr) ? hr : REGDB_E_WRITEREGDB;
}

bool Began(const platform::registry::Transaction& transaction) {
  return transaction.status() == platform::registry::Status::Ok;
}

// Gives "." for a bare file name and "/" for a file directly under the root, so the result is
// never empty for either.
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of(kSeparators);
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

HRESULT ModulePath(platform::ModuleHandle module, std::string& path) {
  char buffer[kModulePathBuffer];
  const std::uint32_t length = platform::ModuleFileName(module, buffer, sizeof buffer);
  if (length == 0) return E_FAIL;
  // A length equal to the buffer size may be a cut name, so at most 259 characters are accepted.
  if (length >= sizeof buffer) return HRESULT_INSUFFICIENT_BUFFER;
  path.assign(buffer, length);
  return S_OK;
}

HRESULT LoadServerTypeLib(const std::string& module_path, platform::TypeLibrary& library, std::string& loaded_from) {
  if (SUCCEEDED(platform::LoadTypeLib(module_path.c_str(), library))) {
    loaded_from = module_path;
    return S_OK;
  }
  const std::string beside = WithExtension(module_path, ".tlb");
  const HRESULT hr = platform::LoadTypeLib(beside.c_str(), library);
  // When both attempts fail, loaded_from is left as it was and the second error is returned.
  if (SUCCEEDED(hr)) loaded_from = beside;
  return hr;
}

HRESULT RegisterServer(std::string_view script, const std::string& module_path, std::size_t class_count) {
  platform::registry::Transaction transaction(platform::registry::Transaction::Kind::Change);
  if (!Began(transaction)) return REGDB_E_WRITEREGDB;
  const ScriptReplacements replacements = ReplacementsFor(module_path);
  for (std::size_t i = 0; i < class_count; ++i) {
    const HRESULT hr = ApplyRegistryScript(script, replacements, ScriptMode::Register);
    if (FAILED(hr)) {
      // The result of the undo is ignored so that the caller learns why registration failed.
      // Unregistering tolerates missing keys, so it copes with a script that was only partly
      // applied.
      ApplyRegistryScript(script, replacements, ScriptMode::Unregister);
      return Committed(transaction, hr);
    }
  }
  platform::TypeLibrary library;
  std::string loaded_from;
  HRESULT hr = LoadServerTypeLib(module_path, library, loaded_from);
  // Skipped when no type library could be loaded; that error is returned, and the class keys
  // already written are committed.
  if (SUCCEEDED(hr)) hr = platform::RegisterTypeLib(library, loaded_from, DirectoryOf(loaded_from));
  return Committed(transaction, hr);
}

HRESULT UnregisterServer(std::string_view script, const std::string& module_path, std::size_t class_count) {
  platform::registry::Transaction transaction(platform::registry::Transaction::Kind::Change);
  if (!Began(transaction)) return REGDB_E_WRITEREGDB;
  const ScriptReplacements replacements = ReplacementsFor(module_path);
  for (std::size_t i = 0; i < class_count; ++i) {
    const HRESULT hr = ApplyRegistryScript(script, replacements, ScriptMode::Unregister);
    // The type library is not touched when removing the class keys fails.
    if (FAILED(hr)) return Committed(transaction, hr);
  }
  platform::TypeLibrary library;
  std::string loaded_from;
  HRESULT hr = LoadServerTypeLib(module_path, library, loaded_from);
  // The library has to be loaded to be removed, so the module or its .tlb file must still be
  // present at this point.
  if (SUCCEEDED(hr)) hr = platform::UnRegisterTypeLib(library);
  return Committed(transaction, hr);
}

}  // namespace com
