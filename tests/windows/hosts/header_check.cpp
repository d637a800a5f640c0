// The interface header in a C++ translation unit of a Windows host, after <windows.h>: it
// compiles over the system's own COM types (its layout checks run here too), and each
// interface derives from the system's IUnknown.
#include <windows.h>

#include <type_traits>

#include "fci/fci.h"

static_assert(std::is_base_of_v<::IUnknown, ICalibratorInfo> && std::is_base_of_v<::IUnknown, ICalibratorDownload> &&
              std::is_base_of_v<::IUnknown, ICalibratorUpload>);
static_assert(std::is_same_v<SYSTEMTIME, ::_SYSTEMTIME>);

tagFCISTATUS fci_header_check_cpp(ICalibratorInfo* info) {
  tagFCISTATUS status = FCI_FAILED;
  LONG session = 0;
  LONG capabilities = 0;
  info->Open(1, &session, &capabilities, &status);
  info->Close(session, &status);
  info->Release();
  return IsEqualGUID(IID_ICalibratorInfo, CLSID_Varek740) ? FCI_FAILED : status;
}
