// A shared library a program loads by name only once it needs it, so that every start does
// not pay for a library (and the libraries it brings) that most runs never call; and the
// addresses of its functions. A library loaded stays loaded for the rest of the process.
#pragma once

#include <string>

namespace platform {

// The library of that file name as the system's loader finds it ("libpq.so.5"), or null with
// the system's words in `error`.
void* LoadSharedLibrary(const std::string& name, std::string& error);

// The address of the function `symbol` in a library LoadSharedLibrary gave, or null.
void* SharedLibraryFunction(void* library, const char* symbol);

}  // namespace platform
