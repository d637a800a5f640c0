/*
 * Pairs the generated bytes of the registry script and the type library with a resource type and
 * id, in the table that module_resources.cpp registers with the platform.
 */
#include "resources/module_resources.h"

namespace res {

// Generated at build time from hvc740.rgs and hvc740.idl.
extern const unsigned char kRegistryScript[];
extern const std::size_t kRegistryScript_size;
extern const unsigned char kTypeLibrary[];
extern const std::size_t kTypeLibrary_size;

const platform::BinaryResource kBinaryResources[] = {
    {"REGISTRY", 101, kRegistryScript, kRegistryScript_size},
    {"TYPELIB", 1, kTypeLibrary, kTypeLibrary_size},
};
const std::size_t kBinaryResourceCount = sizeof kBinaryResources / sizeof kBinaryResources[0];

}  // namespace res
