// The module's start and end and its four exports, the only symbols it shows.
#include "module/module_classes.h"
#include "com/module_lock.h"
#include "com/server_registration.h"
#include "settings/driver_settings.h"
#include "link/serial_port.h"
#include "resources/module_resources.h"

// The four exports. A Windows module names them in its module-definition file (hvc740.def),
// which also drops the stdcall decoration of the 32-bit names.
#if defined(_WIN32)
#define FCI_EXPORT extern "C"
#else
#define FCI_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

// Built when the process loads the module: the settings record (cleared), the one serial
// port and the class table with its locks. At unload the table gives up its class objects
// first; the port is closed before the static objects go. (No thread notifications to turn
// off here: a shared object gets none.)
struct ModuleLife {
  ModuleLife() {
    TheDriverSettings();
    TheSerialPort();
    com::TheClassTable();
  }
  ~ModuleLife() {
    com::TheClassTable().ReleaseClassObjects();
    TheSerialPort().ClosePort();
  }
};
const ModuleLife module_life;

// The registry script, resource REGISTRY 101 of this module, and the module's path.
HRESULT ServerScript(std::string& path, std::string_view& script) {
  const HRESULT hr = com::ModulePath(res::ThisModule(), path);
  if (FAILED(hr)) return hr;
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  if (!platform::FindBinaryResource(path.c_str(), "REGISTRY", 101, &data, &size)) return SELFREG_E_CLASS;
  script = std::string_view(reinterpret_cast<const char*>(data), size);
  return S_OK;
}

}  // namespace

FCI_EXPORT HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  return com::TheClassTable().GetClassObject(clsid, iid, out);
}

FCI_EXPORT HRESULT STDAPICALLTYPE DllCanUnloadNow() { return com::ModuleLockCount() == 0 ? S_OK : S_FALSE; }

FCI_EXPORT HRESULT STDAPICALLTYPE DllRegisterServer() {
  std::string path;
  std::string_view script;
  const HRESULT hr = ServerScript(path, script);
  if (FAILED(hr)) return hr;
  return com::RegisterServer(script, path, com::TheClassTable().size());
}

FCI_EXPORT HRESULT STDAPICALLTYPE DllUnregisterServer() {
  std::string path;
  std::string_view script;
  const HRESULT hr = ServerScript(path, script);
  if (FAILED(hr)) return hr;
  return com::UnregisterServer(script, path, com::TheClassTable().size());
}
