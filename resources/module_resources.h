// The module's own resources and the lookups the driver uses. The tables register with the
// platform when the image that carries them loads, under that image's handle, as a loader
// would map a module's resource section.
#pragma once

#include <cstddef>

#include "platform/resources.h"

namespace res {

extern const platform::StringResource kStringTable[];
extern const std::size_t kStringTableSize;
extern const platform::VersionBlock kVersionBlock;
// Binary resources (registry script, type library): binary_resources.cpp.
extern const platform::BinaryResource kBinaryResources[];
extern const std::size_t kBinaryResourceCount;
// Dialog templates: dialog_templates.cpp.
extern const platform::DialogTemplate kDialogTemplates[];
extern const std::size_t kDialogTemplateCount;

// The image (module or executable) that carries these resources.
platform::ModuleHandle ThisModule();

// The text of string `id` of this module into `buffer` (LoadString semantics); the number of
// characters copied, 0 when there is no such string.
int LoadModuleString(unsigned id, char* buffer, int size);

}  // namespace res
