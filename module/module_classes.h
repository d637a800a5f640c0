// The classes of the driver module, in order, and their one creation routine.
#pragma once

#include <cstddef>

#include "com/class_table.h"

namespace com {

// Makes a CCalibratorDriver, plain or aggregated, and asks it for `iid`. Every class of the
// table is served by it: the instrument's model is learned when a session opens.
HRESULT CreateDriverInstance(IUnknown* outer, REFIID iid, void** out);

// The module's class table (Varek740, Varek410, Varek430, TormalindQ520).
ClassTable& TheClassTable();

}  // namespace com
