// Creating an object by class name on every backend: the name is resolved to a class id,
// then the class id activated.
#include "platform/activation.h"

namespace platform {

ActivationResult CreateInstance(std::string_view class_name, IUnknown* outer, REFIID iid, void** out) {
  if (out != nullptr) *out = nullptr;
  CLSID clsid{};
  const ActivationResult result = ResolveClass(class_name, clsid);
  if (!result.ok()) return result;
  return CreateInstance(clsid, outer, iid, out);
}

}  // namespace platform
