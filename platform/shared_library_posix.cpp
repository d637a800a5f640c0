/*
 * Wraps the dlopen family without ever calling dlclose, so function addresses handed out stay
 * valid.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace platform {

void* LoadSharedLibrary(const std::string& name, std::string& error) {
  // RTLD_NOW makes an unresolved function fail here, not at its first call.
  void* library = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* words = ::dlerror();
    error = words != nullptr ? words : name + ": cannot be loaded";
  }
  return library;
}

void* SharedLibraryFunction(void* library, const char* symbol) {
  if (library == nullptr || symbol == nullptr) return nullptr;
  return ::dlsym(library, symbol);
}

}  // namespace platform
