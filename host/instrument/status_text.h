// What each FCI status means to a person at the instrument, with the limit where there is one.
// fci shows these sentences; --verbose adds the status names.
#pragma once

#include <string>

#include "fci/fci.h"

namespace host {

// A sentence without a final full stop, e.g. "the device tag is longer than 20 characters".
const char* StatusSentence(tagFCISTATUS status);

// "the device tag is longer than 20 characters" or, with `verbose`,
// "the device tag is longer than 20 characters (FCI_ERR_TAGLENGTH)".
std::string StatusText(tagFCISTATUS status, bool verbose);

}  // namespace host
