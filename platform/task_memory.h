// The task allocator that moves memory between the driver and its host: what one side
// allocates the other frees. Both sides link this one library, so there is one allocator.
#pragma once

#include <cstddef>

#include "fci/com_base.h"

void* CoTaskMemAlloc(std::size_t size);
void* CoTaskMemRealloc(void* block, std::size_t size);
void CoTaskMemFree(void* block);
// The registry text of a class id: 38 characters, braces, upper-case hexadecimal digits,
// in a task-allocated wide string that the caller frees.
HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text);
// Reads the braced form back (either case). False for anything else.
bool CLSIDFromText(const char* text, CLSID& clsid);

namespace platform {
// Blocks handed out and not yet freed, for tests that prove nothing leaks across the boundary.
long OutstandingTaskAllocations();
}  // namespace platform
