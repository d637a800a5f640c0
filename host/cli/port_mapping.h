// Where a port leads, stored in the hive: shared by fci ports set and fci demo.
#pragma once

#include <string>

namespace host {

// Stores COM<n> -> `path` under HKEY_LOCAL_MACHINE\SOFTWARE\FCI\Ports and prints the mapping
// (with a note when FCI_COM<n> is set and wins over it); the exit code.
int SetPortMapping(int n, const std::string& path);

}  // namespace host
