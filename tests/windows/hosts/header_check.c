/* The interface header in a C translation unit of a Windows host, after <windows.h>: it
   compiles, each interface is a pointer to its table of methods, and the records have the
   layout the module reads and writes. */
#include <windows.h>
#include <stddef.h>

#include "fci/fci.h"

_Static_assert(sizeof(tagFCICOMMDEF) == 60, "communication definition");
_Static_assert(sizeof(tagFCIDEVIN) == 28 && offsetof(tagFCIDEVIN, PressureData) == 4, "input block");
_Static_assert(sizeof(tagFCIDEVOUT) == 28 && offsetof(tagFCIDEVOUT, Switch) == 4, "output block");
_Static_assert(sizeof(tagFCIDEVRELATION) == 248 && offsetof(tagFCIDEVRELATION, TableData) == 4, "relation");
_Static_assert(sizeof(tagFCITEST) == 112 && offsetof(tagFCITEST, SwitchTest) == 4, "test definition");
_Static_assert(offsetof(tagFCIRESULT, Results) == 8 && offsetof(tagFCIRESULT, SwitchResults) == 8, "result union");
_Static_assert(offsetof(tagFCI_RESULT_PROPORTIONAL, adInput) == 56 &&
                   offsetof(tagFCI_RESULT_PROPORTIONAL, szwAuxEquipManufacturer) == 392,
               "proportional result");
_Static_assert(sizeof(tagFCIRESULT) == (sizeof(void*) == 8 ? 456 : 448), "result");
_Static_assert(sizeof(tagFCI_RESULT_SWITCH) == 32 && offsetof(tagFCI_RESULT_SWITCH, TestDate) == 14, "switch result");
_Static_assert(sizeof(tagFCISTATUS) == 4 && sizeof(tagFCIRELATIONTYPE) == 4, "enumerations");

/* Every method is reached through lpVtbl with the object first. */
tagFCISTATUS fci_header_check_c(ICalibratorInfo* info, ICalibratorDownload* download, ICalibratorUpload* upload) {
  tagFCISTATUS status = FCI_FAILED;
  LONG session = 0;
  LONG capabilities = 0;
  info->lpVtbl->Open(info, 1, &session, &capabilities, &status);
  download->lpVtbl->AbortDownload(download, session, &status);
  upload->lpVtbl->AbortUpload(upload, session, &status);
  info->lpVtbl->Close(info, session, &status);
  info->lpVtbl->Release(info);
  return IsEqualGUID(&IID_ICalibratorInfo, &CLSID_Varek740) ? FCI_FAILED : status;
}
