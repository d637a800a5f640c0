// Creating the driver object of a class through activation, as every host in this tree does:
// the class is looked up in the registry, its module loaded and asked for the object.
#pragma once

#include <string>

#include "fci/fci.h"

namespace host {

struct DriverActivation {
  ICalibratorInfo* info = nullptr;  // the object, with a reference the caller releases; null on failure
  HRESULT hr = S_OK;
  std::string message;  // on failure: what was missing
  std::string advice;   // on failure, when there is something to do: what
};

// The driver object of `class_name` (a ProgID or a braced CLSID).
DriverActivation ActivateDriver(const std::string& class_name);

}  // namespace host
