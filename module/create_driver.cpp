/*
 * Creates the driver object through CreateComInstance, whose template argument alone fixes its
 * class.
 */
#include "com/com_object.h"
#include "module/module_classes.h"
#include "driver/calibrator_driver.h"

namespace com {

HRESULT CreateDriverInstance(IUnknown* outer, REFIID iid, void** out) {
  return CreateComInstance<CCalibratorDriver>(outer, iid, out);
}

}  // namespace com
