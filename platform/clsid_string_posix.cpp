// StringFromCLSID where the system has none: the registry text in a task-allocated string.
#include "platform/clsid_text.h"
#include "platform/task_memory.h"

HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text) {
  if (text == nullptr) return E_INVALIDARG;
  *text = nullptr;
  auto* wide = static_cast<LPOLESTR>(CoTaskMemAlloc(platform::internal::kClsidTextSize * sizeof(OLECHAR)));
  if (wide == nullptr) return E_OUTOFMEMORY;
  platform::internal::FormatClsid(clsid, wide);
  *text = wide;
  return S_OK;
}
