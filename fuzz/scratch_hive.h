// A registry hive of the fuzz target's own, in a fresh folder (in memory where the system
// has /dev/shm, so a change costs no disk write), chosen before the first registry call.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/registry.h"

namespace fuzz {

inline void UseScratchHive() {
  static const bool ready = [] {
    const std::string base =
        std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
    std::string pattern = base + "/fci-fuzz-hive-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return false;
    setenv("FCI_REGISTRY", (pattern + "/hive.sqlite").c_str(), 1);
    platform::registry::ResetHive();
    return true;
  }();
  static_cast<void>(ready);
}

// Removes every key below the three roots, so each input starts from an empty hive.
inline void EmptyHive() {
  namespace reg = platform::registry;
  for (reg::Root root : {reg::Root::ClassesRoot, reg::Root::LocalMachine, reg::Root::CurrentUser}) {
    reg::Key key;
    if (reg::OpenKey(root, "", reg::Access::Full, key) != reg::Status::Ok) continue;
    std::vector<std::string> names;
    reg::ListSubkeys(key, names);
    for (const std::string& name : names) reg::DeleteTree(root, name);
  }
}

}  // namespace fuzz
