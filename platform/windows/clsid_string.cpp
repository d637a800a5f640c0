// StringFromCLSID: the system's registry text of a class id, in a block of our task
// allocator, so that it is counted like every other block handed across the interface.
#include "platform/clsid_text.h"
#include "platform/task_memory.h"
#include "platform/windows/ole_calls.h"

HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text) {
  if (text == nullptr) return E_INVALIDARG;
  *text = nullptr;
  auto* wide = static_cast<LPOLESTR>(CoTaskMemAlloc(platform::internal::kClsidTextSize * sizeof(OLECHAR)));
  if (wide == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = platform::win::ClsidText(&clsid, wide);
  if (FAILED(hr)) {
    CoTaskMemFree(wide);
    return hr;
  }
  *text = wide;
  return S_OK;
}
