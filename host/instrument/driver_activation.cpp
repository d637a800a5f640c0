/*
 * Creates the driver object for a class name and returns either its ICalibratorInfo pointer or the
 * HRESULT with a message, adding advice when the class is not registered.
 */
#include "host/instrument/driver_activation.h"

#include "platform/activation.h"

namespace host {

DriverActivation ActivateDriver(const std::string& class_name) {
  DriverActivation activation;
  void* out = nullptr;
  const platform::ActivationResult result = platform::CreateInstance(class_name, nullptr, IID_ICalibratorInfo, &out);
  activation.hr = result.hr;
  if (!result.ok()) {
    activation.message = result.message;
    if (result.hr == REGDB_E_CLASSNOTREG) activation.advice = "register the driver with 'fci register'";
    return activation;
  }
  // Set only on success; the caller takes over the reference.
  activation.info = static_cast<ICalibratorInfo*>(out);
  return activation;
}

}  // namespace host
