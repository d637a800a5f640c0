// The hive has one view of every key, whatever the width of the program.
#include "platform/registry.h"

namespace platform::registry {

bool KeyInOtherView(Root, std::string_view) { return false; }

}  // namespace platform::registry
