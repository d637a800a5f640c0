#include "resources/module_resources.h"

namespace res {
namespace {

const platform::ModuleResources kModuleResources = {
    kStringTable,         kStringTableSize, &kVersionBlock,       kBinaryResources,
    kBinaryResourceCount, kDialogTemplates, kDialogTemplateCount,
};

// Registers the tables when the image loads and withdraws them when it unloads. Lives in the
// same object file as LoadModuleString, so every image that looks up a string carries it.
struct Registration {
  Registration() { platform::RegisterModuleResources(ThisModule(), &kModuleResources); }
  ~Registration() { platform::UnregisterModuleResources(ThisModule()); }
};
const Registration registration;

}  // namespace

platform::ModuleHandle ThisModule() { return platform::ModuleOf(reinterpret_cast<const void*>(&ThisModule)); }

int LoadModuleString(unsigned id, char* buffer, int size) {
  return platform::LoadString(ThisModule(), id, buffer, size);
}

}  // namespace res
