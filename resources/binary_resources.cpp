#include "resources/module_resources.h"

namespace res {

// The registry script and the type library join this list when they are built.
const platform::BinaryResource kBinaryResources[] = {
    {"", 0, nullptr, 0},
};
const std::size_t kBinaryResourceCount = 0;

}  // namespace res
