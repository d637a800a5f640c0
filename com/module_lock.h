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

// One module lock for the lifetime of the object that holds it. As the first base class of an
// object it is taken before anything else of the object is built and given back only after
// everything else of it is destroyed, so the module cannot unload while any of the object's
// destructors is still running.
class ModuleLock {
 public:
  ModuleLock() { LockModule(); }
  ~ModuleLock() { UnlockModule(); }
  ModuleLock(const ModuleLock&) = delete;
  ModuleLock& operator=(const ModuleLock&) = delete;
};

}  // namespace com
