/*
 * Sets up and tears down the driver object, and tells COM which interfaces it has and which
 * support error info.
 */
#include "driver/calibrator_driver.h"

#include "platform/failure_points.h"

// A failed allocation leaves a null pointer, so users must test both; DownloadTag answers
// FCI_FAILED on finding either null.
CCalibratorDriver::CCalibratorDriver()
    : procedure_buffer_(platform::NewZeroedArrayOrNull<char>(kProcedureBufferSize)),
      translator_(platform::NewOrNull<CTagTranslator>(&link_)) {}

CCalibratorDriver::~CCalibratorDriver() {
  procedure_buffer_.reset();
  // The translator was given the address of link_, so it goes while the link still exists.
  translator_.reset();
  session_id_ = 0;
  // The link goes last: its destructor sends the instrument back to local mode.
}

const com::InterfaceEntry* CCalibratorDriver::Interfaces() {
  // Static, so the returned pointer stays valid after the call.
  static const com::InterfaceEntry kTable[] = {
      {&IID_ICalibratorInfo, com::OffsetOf<CCalibratorDriver, ICalibratorInfo>()},
      {&IID_ICalibratorDownload, com::OffsetOf<CCalibratorDriver, ICalibratorDownload>()},
      {&IID_ICalibratorUpload, com::OffsetOf<CCalibratorDriver, ICalibratorUpload>()},
      {&IID_ISupportErrorInfo, com::OffsetOf<CCalibratorDriver, ISupportErrorInfo>()},
      {&IID_IDriverLine, com::OffsetOf<CCalibratorDriver, IDriverLine>()},
      {nullptr, 0},
  };
  return kTable;
}

HRESULT CCalibratorDriver::InterfaceSupportsErrorInfo(REFIID riid) {
  if (IsEqualIID(riid, IID_ICalibratorInfo) || IsEqualIID(riid, IID_ICalibratorDownload) ||
      IsEqualIID(riid, IID_ICalibratorUpload)) {
    return S_OK;
  }
  // IDriverLine ends here too; S_FALSE passes SUCCEEDED, so compare with S_OK.
  return S_FALSE;
}
