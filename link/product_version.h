// The driver's own version texts, from the version resource of the module that carries it.
#pragma once

#include <cstddef>

#include "platform/resources.h"

// Reads the string `key` ("ProductVersion") of the module's U.S. English, Unicode string table
// into `buffer`, at most size - 1 characters. The buffer is empty when the module has no
// version resource or no such string.
void ReadProductVersion(platform::ModuleHandle module, const char* key, char* buffer, std::size_t size);
