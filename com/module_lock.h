// The module's lock count: every live object, every client reference on a class object and
// every LockServer(TRUE) holds one. The module may unload only when it is zero.
#pragma once

#include <atomic>

namespace com {

inline std::atomic<long>& ModuleLockCount() {
  static std::atomic<long> count{0};
  return count;
}
inline long LockModule() { return ++ModuleLockCount(); }
inline long UnlockModule() { return --ModuleLockCount(); }

}  // namespace com
