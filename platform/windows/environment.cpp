// Environment variables of this process through the C runtime, which keeps the system's block
// of the process in step: what getenv reads and what children inherit.
#include <stdlib.h>

#include <string>

#include "platform/process.h"

namespace platform {
namespace {

bool IsName(const std::string& name) { return !name.empty() && name.find('=') == std::string::npos; }

}  // namespace

// Windows keeps no variable with an empty value: setting one removes the variable, which every
// reader here takes the same way.
bool SetEnvironment(const std::string& name, const std::string& value) {
  return IsName(name) && _putenv_s(name.c_str(), value.c_str()) == 0;
}

bool UnsetEnvironment(const std::string& name) { return IsName(name) && _putenv_s(name.c_str(), "") == 0; }

}  // namespace platform
