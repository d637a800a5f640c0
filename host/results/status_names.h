// The names of the FCI status codes, as fci prints them.
#pragma once

#include "fci/fci.h"

namespace host {

// "FCI_OK" ... "FCI_END"; "FCI_STATUS(<n>)" for a value outside the enumeration.
const char* StatusName(tagFCISTATUS status);

}  // namespace host
