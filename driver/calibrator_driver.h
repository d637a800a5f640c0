// The driver object behind all four registered classes: the three FCI interfaces on one
// instrument link, with the procedure text buffer, the tag translator and the session id.
// Which instrument it serves is learned from the instrument when a session opens.
//
// IUnknown comes from com::ComObject<T> / com::ComAggObject<T>; the methods of each interface
// live in their own file (calibrator_session.cpp, calibrator_info.cpp, calibrator_properties.cpp,
// validate_tag.cpp, calibrator_download.cpp, calibrator_upload.cpp), and the project's private
// fourth interface, what the serial layer saw, in calibrator_line.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "com/com_object.h"
#include "download/tag_translator.h"
#include "fci/driver_line.h"
#include "fci/fci.h"
#include "link/instrument_link.h"

class CCalibratorDriver : public ISupportErrorInfo,
                          public ICalibratorInfo,
                          public ICalibratorUpload,
                          public ICalibratorDownload,
                          public IDriverLine {
 public:
  static constexpr std::size_t kProcedureBufferSize = 50000;
  // Returned in plCapabilities by Open; its bits carry no meaning of the driver's own.
  static constexpr LONG CapabilitiesValue = 1009;

  CCalibratorDriver();
  // Returns the instrument to local mode if the port is open (through the link); the port
  // itself stays open.
  virtual ~CCalibratorDriver();
  CCalibratorDriver(const CCalibratorDriver&) = delete;
  CCalibratorDriver& operator=(const CCalibratorDriver&) = delete;

  // In QueryInterface order; the first is the object's identity and answers IUnknown.
  static const com::InterfaceEntry* Interfaces();

  // ISupportErrorInfo
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override;

  // ICalibratorInfo
  HRESULT STDMETHODCALLTYPE DriverProperties(tagFCISTATUS* pStatus) override;
  HRESULT STDMETHODCALLTYPE Open(std::int32_t nPortNumber, LONG* plSessionId, LONG* plCapabilities,
                                 tagFCISTATUS* pStatus) override;
  HRESULT STDMETHODCALLTYPE Close(LONG lSessionId, tagFCISTATUS* pStatus) override;
  HRESULT STDMETHODCALLTYPE Properties(LONG lSessionId, tagFCISTATUS* pStatus) override;
  HRESULT STDMETHODCALLTYPE GetId(LONG lSessionId, LPWSTR* pszwCalManufacturer, LPWSTR* pszwCalModel,
                                  LPWSTR* pszwCalSerialNum, tagFCISTATUS* pStatus) override;
  HRESULT STDMETHODCALLTYPE GetCalDates(LONG lSessionId, SYSTEMTIME* pLastCalDate, SYSTEMTIME* pNextCalDueDate,
                                        tagFCISTATUS* pStatus) override;
  HRESULT STDMETHODCALLTYPE SetDateAndTime(LONG lSessionId, tagFCISTATUS* pStatus) override;
  HRESULT STDMETHODCALLTYPE SetTempStandard(LONG lSessionId, std::int32_t nTemperatureStd,
                                            tagFCISTATUS* pStatus) override;
  HRESULT STDMETHODCALLTYPE GetTestResultsCount(LONG lSessionId, std::int32_t* pnCount, tagFCISTATUS* pStatus) override;
  HRESULT STDMETHODCALLTYPE ClearMemory(LONG lSessionId, tagFCISTATUS* pStatus) override;
  HRESULT STDMETHODCALLTYPE ValidateTag(tagFCICOMMDEF* pCommDef, tagFCIDEVIN* pInputDef, tagFCIDEVOUT* pOutputDef,
                                        tagFCIDEVRELATION* pRelationDef, tagFCITEST* pTestDef,
                                        tagFCISTATUS* pStatus) override;

  // ICalibratorDownload
  HRESULT STDMETHODCALLTYPE StartDownloading(LONG lSessionId, LPWSTR szSessionName, tagFCISTATUS* pStatus) override;
  HRESULT STDMETHODCALLTYPE DownloadTag(LONG lSessionId, LPWSTR szwDeviceTag, LPWSTR szwDeviceSerialNum,
                                        tagFCICOMMDEF* pCommDef, tagFCIDEVIN* pInputDef, tagFCIDEVOUT* pOutputDef,
                                        tagFCIDEVRELATION* pRelationDef, tagFCITEST* pTestDef,
                                        LPWSTR szwSetupInstructions, LPWSTR szwCleanupInstructions,
                                        LPWSTR* pszwLocationInCalibrator, tagFCISTATUS* pStatus) override;
  HRESULT STDMETHODCALLTYPE FinishDownloading(LONG lSessionId, tagFCISTATUS* pStatus) override;
  HRESULT STDMETHODCALLTYPE AbortDownload(LONG lSessionId, tagFCISTATUS* pStatus) override;

  // ICalibratorUpload
  HRESULT STDMETHODCALLTYPE StartUploading(LONG lSessionId, tagFCISTATUS* pStatus) override;
  HRESULT STDMETHODCALLTYPE UploadNextTag(LONG lSessionId, LPWSTR* pszwLocationInCalibrator, LPWSTR* pszwDeviceTag,
                                          LPWSTR* pszwDeviceSerialNum, LPWSTR* pszwTechnician, LPWSTR* pszwServiceNote,
                                          std::int32_t* pnTemperatureStd, tagFCICOMMDEF* pCommDef,
                                          tagFCIRESULT* pAsFound, tagFCIRESULT* pAsLeft,
                                          tagFCISTATUS* pStatus) override;
  HRESULT STDMETHODCALLTYPE FinishUploading(LONG lSessionId, tagFCISTATUS* pStatus) override;
  HRESULT STDMETHODCALLTYPE AbortUpload(LONG lSessionId, tagFCISTATUS* pStatus) override;

  // IDriverLine (private to this project's hosts)
  HRESULT STDMETHODCALLTYPE GetOpenFailure(tagFCILINEOPEN* kind, char* device, ULONG device_size, char* detail,
                                           ULONG detail_size) override;
  HRESULT STDMETHODCALLTYPE WatchLine(IDriverLineSink* sink) override;

  // For the other methods' files and for tests.
  CInstrumentLink& Link() { return link_; }
  char* ProcedureBuffer() { return procedure_buffer_.get(); }
  CTagTranslator* Translator() { return translator_.get(); }
  std::int32_t SessionId() const { return session_id_; }

 protected:
  // The session check of every method that takes a session id: plain equality, so while no
  // session is open a call that passes 0 passes.
  bool IsSession(LONG lSessionId) const { return lSessionId == session_id_; }

 private:
  CInstrumentLink link_;
  std::unique_ptr<char[]> procedure_buffer_;    // kProcedureBufferSize bytes; null if allocation failed
  std::int32_t session_id_ = 0;                 // 0 while no session is open
  std::unique_ptr<CTagTranslator> translator_;  // null if allocation failed
};
