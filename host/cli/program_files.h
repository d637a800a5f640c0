// Files built beside fci: the driver module and the simulator live in the same folder as the
// program, so a fresh build runs without installing anything.
#pragma once

#include <string>

namespace host {

// The path of `name` in the folder of this program; `name` alone when that folder is unknown.
std::string BesideThisProgram(const std::string& name);

}  // namespace host
