// The Field Calibrator Interface, version 1.1, as the host sees it: the identities of the
// type library, its interfaces and classes, the status codes and enumerations, and the
// records that carry test definitions in and results out.
//
// The records cross the module boundary as raw memory, so their layout is part of the
// interface: natural alignment with 4-byte float/long/enumerations and 8-byte doubles. The
// static_asserts at the end pin every offset for 4-byte pointers (the layout hosts were built
// against) and for 8-byte pointers (where only the three string pointers of a proportional
// result grow).
#pragma once

#include <cstddef>
#include <cstdint>

#include "fci/com_base.h"

// ---------------------------------------------------------------------------------------
// Identities

// Type library HVC740Lib, version 1.0, locale 1033.
// {34305E11-72A9-11D3-BAFD-0090275D5324}
inline constexpr GUID LIBID_HVC740Lib = {0x34305E11, 0x72A9, 0x11D3, {0xBA, 0xFD, 0x00, 0x90, 0x27, 0x5D, 0x53, 0x24}};

// {FF5EFD41-7B15-11D1-B326-00001CBE02AA}
inline constexpr IID IID_ICalibratorInfo = {
    0xFF5EFD41, 0x7B15, 0x11D1, {0xB3, 0x26, 0x00, 0x00, 0x1C, 0xBE, 0x02, 0xAA}};
// {FF5EFD42-7B15-11D1-B326-00001CBE02AA}
inline constexpr IID IID_ICalibratorDownload = {
    0xFF5EFD42, 0x7B15, 0x11D1, {0xB3, 0x26, 0x00, 0x00, 0x1C, 0xBE, 0x02, 0xAA}};
// {FF5EFD43-7B15-11D1-B326-00001CBE02AA}
inline constexpr IID IID_ICalibratorUpload = {
    0xFF5EFD43, 0x7B15, 0x11D1, {0xB3, 0x26, 0x00, 0x00, 0x1C, 0xBE, 0x02, 0xAA}};

// The four classes, all served by the same driver object. The first one also names the
// registry key that holds the driver settings.
// {FF5EFD4D-7B15-11D1-B326-00001CBE02AA}
inline constexpr CLSID CLSID_Varek740 = {0xFF5EFD4D, 0x7B15, 0x11D1, {0xB3, 0x26, 0x00, 0x00, 0x1C, 0xBE, 0x02, 0xAA}};
// {0D4F7E13-549C-4e0e-B6CF-3224924DF9F1}
inline constexpr CLSID CLSID_Varek410 = {0x0D4F7E13, 0x549C, 0x4E0E, {0xB6, 0xCF, 0x32, 0x24, 0x92, 0x4D, 0xF9, 0xF1}};
// {88BBD882-D3B4-4e02-BB23-7B005425E363}
inline constexpr CLSID CLSID_Varek430 = {0x88BBD882, 0xD3B4, 0x4E02, {0xBB, 0x23, 0x7B, 0x00, 0x54, 0x25, 0xE3, 0x63}};
// {FF5EFD4E-7B15-11D1-B326-00001CBE02AA}
inline constexpr CLSID CLSID_TormalindQ520 = {
    0xFF5EFD4E, 0x7B15, 0x11D1, {0xB3, 0x26, 0x00, 0x00, 0x1C, 0xBE, 0x02, 0xAA}};

// Component category "Field Calibrators" that every class implements.
// {ff5efd40-7b15-11d1-b326-00001cbe02aa}
inline constexpr GUID CATID_FieldCalibrators = {
    0xFF5EFD40, 0x7B15, 0x11D1, {0xB3, 0x26, 0x00, 0x00, 0x1C, 0xBE, 0x02, 0xAA}};

// ---------------------------------------------------------------------------------------
// Enumerations (all 32-bit)

enum tagFCISTATUS : std::int32_t {
  FCI_OK = 0,
  FCI_FAILED = 1,
  FCI_COMM_ERROR = 2,
  FCI_REVISION_ERROR = 3,
  FCI_CANCELED = 4,
  FCI_NOT_SUPPORTED = 5,
  FCI_ALREADY_OPEN = 6,
  FCI_WRONG_SESSION = 7,
  FCI_WRONG_CALIBRATOR = 8,
  FCI_ERR_IN_RANGE = 9,
  FCI_ERR_IN_UNITS = 10,
  FCI_ERR_IN_TYPE = 11,
  FCI_ERR_IN_MANUAL = 12,
  FCI_ERR_OUT_RANGE = 13,
  FCI_ERR_OUT_UNITS = 14,
  FCI_ERR_OUT_TYPE = 15,
  FCI_ERR_OUT_MANUAL = 16,
  FCI_ERR_INOUT = 17,
  FCI_ERR_RELATION = 18,
  FCI_ERR_PROBE = 19,
  FCI_ERR_CJC = 20,
  FCI_ERR_ENUM = 21,
  FCI_ERR_RESOURCE = 22,
  FCI_ERR_TESTPOINT = 23,
  FCI_ERR_TESTTYPE = 24,
  FCI_ERR_POWER = 25,
  FCI_ERR_TAG = 26,
  FCI_MEM_FULL = 27,
  FCI_MEM_EMPTY = 28,
  FCI_MEM_HAS_DATA = 29,
  FCI_END_OF_UPLOAD = 30,
  FCI_ERR_DOWNLOAD = 31,
  FCI_ERR_TAGLENGTH = 32,
  FCI_ERR_SNLENGTH = 33,
  FCI_ERR_MAXPOINTS = 34,
  FCI_END = 35,
};
using FCISTATUS = tagFCISTATUS;

enum tagFCICOMMTYPE : std::int32_t {
  FCI_COMMTYPE_NONE = 1,
  FCI_COMMTYPE_HART = 2,
};
using FCICOMMTYPE = tagFCICOMMTYPE;

enum tagFCIBLOCKTYPE : std::int32_t {
  FCI_BLKTYPE_GENERIC = 1,
  FCI_BLKTYPE_TEMP_RTD = 2,
  FCI_BLKTYPE_TEMP_TC = 3,
  FCI_BLKTYPE_FREQUENCY = 4,
  FCI_BLKTYPE_PRESSURE = 5,
  FCI_BLKTYPE_TEMP_MEASRTD = 6,
  FCI_BLKTYPE_TEMP_MEASTC = 7,
  FCI_BLKTYPE_HART = 8,
  FCI_BLKTYPE_SWITCH = 9,
  FCI_BLKTYPE_DIFFTEMP = 10,
};
using FCIBLOCKTYPE = tagFCIBLOCKTYPE;

// Sparse on purpose: a host may send 230 for a switch relationship.
enum tagFCIRELATIONTYPE : std::int32_t {
  FCI_RELTYPE_LINEAR = 0,
  FCI_RELTYPE_SQRT = 1,
  FCI_RELTYPE_TABLE = 4,
  FCI_RELTYPE_SWITCH = 230,
};
using FCIRELATIONTYPE = tagFCIRELATIONTYPE;

enum tagFCITESTTTYPE : std::int32_t {
  FCI_TYPE_PROPORTIONAL = 1,
  FCI_TYPE_SWITCH = 2,
};
using FCITESTTTYPE = tagFCITESTTTYPE;

// ---------------------------------------------------------------------------------------
// The platform's date record (the type library's _SYSTEMTIME).

struct _SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
using SYSTEMTIME = _SYSTEMTIME;

// ---------------------------------------------------------------------------------------
// Communication definition

// Identity fields of a HART field device, raw bytes; byte-aligned, 53 bytes.
struct tagFCI_COMMDEF_HART {
  unsigned char cBlockId;
  unsigned char cURev;
  unsigned char cPollAddr;
  unsigned char acUid[5];
  unsigned char acTag[6];
  unsigned char acDescriptor[12];
  unsigned char acDate[3];
  unsigned char acMessage[24];
};
using FCI_COMMDEF_HART = tagFCI_COMMDEF_HART;

struct tagFCICOMMDEF {
  tagFCICOMMTYPE CommType;
  union {
    tagFCI_COMMDEF_HART HartData;  // CommType == FCI_COMMTYPE_HART
  };
};
using FCICOMMDEF = tagFCICOMMDEF;

// ---------------------------------------------------------------------------------------
// Block definitions (ranges in the units wUnits, an FCI unit code)

struct tagFCI_BLKDEF_PRESSURE {
  float rURV;
  float rLRV;
  float rSettling;
  WORD wUnits;
  WORD wPressureType;
};
using FCI_BLKDEF_PRESSURE = tagFCI_BLKDEF_PRESSURE;

struct tagFCI_BLKDEF_RTD {
  float rURV;
  float rLRV;
  float rSettling;
  WORD wUnits;
  WORD wProbeType;
  WORD wNumWires;
  WORD wRESERVED;
};
using FCI_BLKDEF_RTD = tagFCI_BLKDEF_RTD;

struct tagFCI_BLKDEF_TC {
  float rURV;
  float rLRV;
  float rSettling;
  float rManualCJC;
  WORD wUnits;
  WORD wProbeType;
  WORD wCJC;
  WORD wProbeConnect;
};
using FCI_BLKDEF_TC = tagFCI_BLKDEF_TC;

struct tagFCI_BLKDEF_FREQUENCY {
  float rURV;
  float rLRV;
  float rSettling;
  float rAmplitude;
  WORD wUnits;
  WORD wWaveForm;
};
using FCI_BLKDEF_FREQUENCY = tagFCI_BLKDEF_FREQUENCY;

// Sensor limits rather than range values.
struct tagFCI_BLKDEF_HART {
  float rUSL;
  float rLSL;
  float rSettling;
  WORD wUnits;
};
using FCI_BLKDEF_HART = tagFCI_BLKDEF_HART;

struct tagFCI_BLKDEF_DIFFTEMP {
  float rURV;
  float rLRV;
  float rSettling;
  WORD wUnits;
  WORD wDeviceVariable1;
  WORD wDeviceVariable2;
};
using FCI_BLKDEF_DIFFTEMP = tagFCI_BLKDEF_DIFFTEMP;

struct tagFCI_BLKDEF_GENERIC {
  float rURV;
  float rLRV;
  float rSettling;
  WORD wUnits;
};
using FCI_BLKDEF_GENERIC = tagFCI_BLKDEF_GENERIC;

struct tagFCI_BLKDEF_SWITCH {
  WORD wContactType;
  WORD wForm;
  WORD wTripDirection;
  float rWetContactVoltage;  // after two alignment bytes
};
using FCI_BLKDEF_SWITCH = tagFCI_BLKDEF_SWITCH;

struct tagFCIDEVIN {
  tagFCIBLOCKTYPE DevType;
  union {
    tagFCI_BLKDEF_PRESSURE PressureData;
    tagFCI_BLKDEF_RTD TempRtdData;
    tagFCI_BLKDEF_TC TempTcData;
    tagFCI_BLKDEF_RTD TempMeasRtdData;
    tagFCI_BLKDEF_TC TempMeasTcData;
    tagFCI_BLKDEF_FREQUENCY FrequencyData;
    tagFCI_BLKDEF_HART HartData;
    tagFCI_BLKDEF_DIFFTEMP DiffTempData;
    tagFCI_BLKDEF_GENERIC GenericData;
  };
};
using FCIDEVIN = tagFCIDEVIN;

struct tagFCIDEVOUT {
  tagFCIBLOCKTYPE DevType;
  union {
    tagFCI_BLKDEF_PRESSURE PressureData;
    tagFCI_BLKDEF_RTD TempMeasRtdData;
    tagFCI_BLKDEF_TC TempMeasTcData;
    tagFCI_BLKDEF_FREQUENCY FrequencyData;
    tagFCI_BLKDEF_HART HartData;
    tagFCI_BLKDEF_SWITCH Switch;
    tagFCI_BLKDEF_GENERIC GenericData;
  };
};
using FCIDEVOUT = tagFCIDEVOUT;

// ---------------------------------------------------------------------------------------
// Relationship definition

struct tagFCI_RELDEF_SQRT {
  float rBreakPoint;
};
using FCI_RELDEF_SQRT = tagFCI_RELDEF_SQRT;

inline constexpr int kFciMaxTablePoints = 30;

struct tagFCI_RELDEF_TABLE {
  WORD wNumPoints;
  WORD wInterpolate;
  float rInput[kFciMaxTablePoints];
  float rOutput[kFciMaxTablePoints];
};
using FCI_RELDEF_TABLE = tagFCI_RELDEF_TABLE;

struct tagFCIDEVRELATION {
  tagFCIRELATIONTYPE RelType;
  union {
    tagFCI_RELDEF_SQRT SqrtData;
    tagFCI_RELDEF_TABLE TableData;
  };
};
using FCIDEVRELATION = tagFCIDEVRELATION;

// ---------------------------------------------------------------------------------------
// Test definition

inline constexpr int kFciMaxTestPoints = 21;

struct tagFCI_TEST_PROPORTIONAL {
  WORD wRESERVED;
  WORD wPowerSource;
  WORD wCalSourceInput;
  WORD wCalReadInput;
  WORD wCalMeasureOutput;
  WORD wNumTestPoints;
  float arTestPoint[kFciMaxTestPoints];
  float rTestPointTolerance;
  float rAdjustmentLimit;
  float rMaxErrorLimit;
};
using FCI_TEST_PROPORTIONAL = tagFCI_TEST_PROPORTIONAL;

struct tagFCI_TEST_SWITCH {
  float rTripSetPoint;
  float rTripTolerance;
  float rResetDeadband;
  float rDeadbandTolerance;
  float rRampTime;
  LONG bTestReset;
};
using FCI_TEST_SWITCH = tagFCI_TEST_SWITCH;

struct tagFCITEST {
  tagFCITESTTTYPE TestType;
  union {
    tagFCI_TEST_PROPORTIONAL Test;
    tagFCI_TEST_SWITCH SwitchTest;
  };
};
using FCITEST = tagFCITEST;

// ---------------------------------------------------------------------------------------
// Results. Doubles are 8-aligned explicitly: some 32-bit ABIs align a double member to 4
// only, which would move every field after the first int.

struct tagFCI_RESULT_PROPORTIONAL {
  alignas(8) double dInputLowerRangeValue;
  alignas(8) double dInputUpperRangeValue;
  int nInputRangeUnits;  // FCI unit code
  alignas(8) double dOutputLowerRangeValue;
  alignas(8) double dOutputUpperRangeValue;
  int nOutputRangeUnits;
  int nRelationship;  // a tagFCIRELATIONTYPE value
  int nNumberOfTestPoints;
  alignas(8) double adInput[kFciMaxTestPoints];
  alignas(8) double adOutput[kFciMaxTestPoints];
  LPWSTR szwAuxEquipManufacturer;
  LPWSTR szwAuxEquipModel;
  LPWSTR szwAuxEquipSerialNum;
  alignas(8) double dAmbientTemperature;
  int nAmbientTemperatureUnits;
  SYSTEMTIME TestDate;
};
using FCI_RESULT_PROPORTIONAL = tagFCI_RESULT_PROPORTIONAL;

struct tagFCI_RESULT_SWITCH {
  WORD wUnits;
  float rTripPoint;  // after two alignment bytes
  float rResetPoint;
  WORD bResetTested;
  SYSTEMTIME TestDate;
};
using FCI_RESULT_SWITCH = tagFCI_RESULT_SWITCH;

struct tagFCIRESULT {
  tagFCITESTTTYPE ResultType;
  union {  // at offset 8: the proportional result is 8-aligned
    tagFCI_RESULT_PROPORTIONAL Results;
    tagFCI_RESULT_SWITCH SwitchResults;
  };
};
using FCIRESULT = tagFCIRESULT;

// ---------------------------------------------------------------------------------------
// Interfaces. Every method returns an HRESULT and reports its outcome in pStatus; wide
// strings handed out are task-allocated and freed by the caller.

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

struct ICalibratorInfo : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE DriverProperties(tagFCISTATUS* pStatus) = 0;
  virtual HRESULT STDMETHODCALLTYPE Open(std::int32_t nPortNumber, LONG* plSessionId, LONG* plCapabilities,
                                         tagFCISTATUS* pStatus) = 0;
  virtual HRESULT STDMETHODCALLTYPE Close(LONG lSessionId, tagFCISTATUS* pStatus) = 0;
  virtual HRESULT STDMETHODCALLTYPE Properties(LONG lSessionId, tagFCISTATUS* pStatus) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetId(LONG lSessionId, LPWSTR* pszwCalManufacturer, LPWSTR* pszwCalModel,
                                          LPWSTR* pszwCalSerialNum, tagFCISTATUS* pStatus) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCalDates(LONG lSessionId, SYSTEMTIME* pLastCalDate, SYSTEMTIME* pNextCalDueDate,
                                                tagFCISTATUS* pStatus) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDateAndTime(LONG lSessionId, tagFCISTATUS* pStatus) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetTempStandard(LONG lSessionId, std::int32_t nTemperatureStd,
                                                    tagFCISTATUS* pStatus) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTestResultsCount(LONG lSessionId, std::int32_t* pnCount,
                                                        tagFCISTATUS* pStatus) = 0;
  virtual HRESULT STDMETHODCALLTYPE ClearMemory(LONG lSessionId, tagFCISTATUS* pStatus) = 0;
  virtual HRESULT STDMETHODCALLTYPE ValidateTag(tagFCICOMMDEF* pCommDef, tagFCIDEVIN* pInputDef,
                                                tagFCIDEVOUT* pOutputDef, tagFCIDEVRELATION* pRelationDef,
                                                tagFCITEST* pTestDef, tagFCISTATUS* pStatus) = 0;
};

struct ICalibratorDownload : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE StartDownloading(LONG lSessionId, LPWSTR szSessionName, tagFCISTATUS* pStatus) = 0;
  virtual HRESULT STDMETHODCALLTYPE DownloadTag(LONG lSessionId, LPWSTR szwDeviceTag, LPWSTR szwDeviceSerialNum,
                                                tagFCICOMMDEF* pCommDef, tagFCIDEVIN* pInputDef,
                                                tagFCIDEVOUT* pOutputDef, tagFCIDEVRELATION* pRelationDef,
                                                tagFCITEST* pTestDef, LPWSTR szwSetupInstructions,
                                                LPWSTR szwCleanupInstructions, LPWSTR* pszwLocationInCalibrator,
                                                tagFCISTATUS* pStatus) = 0;
  virtual HRESULT STDMETHODCALLTYPE FinishDownloading(LONG lSessionId, tagFCISTATUS* pStatus) = 0;
  virtual HRESULT STDMETHODCALLTYPE AbortDownload(LONG lSessionId, tagFCISTATUS* pStatus) = 0;
};

struct ICalibratorUpload : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE StartUploading(LONG lSessionId, tagFCISTATUS* pStatus) = 0;
  virtual HRESULT STDMETHODCALLTYPE UploadNextTag(LONG lSessionId, LPWSTR* pszwLocationInCalibrator,
                                                  LPWSTR* pszwDeviceTag, LPWSTR* pszwDeviceSerialNum,
                                                  LPWSTR* pszwTechnician, LPWSTR* pszwServiceNote,
                                                  std::int32_t* pnTemperatureStd, tagFCICOMMDEF* pCommDef,
                                                  tagFCIRESULT* pAsFound, tagFCIRESULT* pAsLeft,
                                                  tagFCISTATUS* pStatus) = 0;
  virtual HRESULT STDMETHODCALLTYPE FinishUploading(LONG lSessionId, tagFCISTATUS* pStatus) = 0;
  virtual HRESULT STDMETHODCALLTYPE AbortUpload(LONG lSessionId, tagFCISTATUS* pStatus) = 0;
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// ---------------------------------------------------------------------------------------
// Layout. Hosts rely on these offsets; a change here breaks every host.

namespace fci_layout {
inline constexpr bool kWidePointers = sizeof(void*) == 8;
// Offsets inside a proportional result from the first string pointer on.
inline constexpr std::size_t kAuxModel = kWidePointers ? 400 : 396;
inline constexpr std::size_t kAuxSerial = kWidePointers ? 408 : 400;
inline constexpr std::size_t kAmbient = kWidePointers ? 416 : 408;
inline constexpr std::size_t kAmbientUnits = kWidePointers ? 424 : 416;
inline constexpr std::size_t kTestDate = kWidePointers ? 428 : 420;
inline constexpr std::size_t kProportionalSize = kWidePointers ? 448 : 440;
inline constexpr std::size_t kResultSize = kWidePointers ? 456 : 448;
}  // namespace fci_layout

static_assert(sizeof(void*) == 4 || sizeof(void*) == 8);
static_assert(sizeof(int) == 4 && sizeof(float) == 4 && sizeof(double) == 8);
static_assert(sizeof(tagFCISTATUS) == 4 && sizeof(tagFCICOMMTYPE) == 4 && sizeof(tagFCIBLOCKTYPE) == 4 &&
              sizeof(tagFCIRELATIONTYPE) == 4 && sizeof(tagFCITESTTTYPE) == 4);

static_assert(sizeof(SYSTEMTIME) == 16 && alignof(SYSTEMTIME) == 2);
static_assert(offsetof(SYSTEMTIME, wMilliseconds) == 14);

static_assert(sizeof(tagFCI_COMMDEF_HART) == 53 && alignof(tagFCI_COMMDEF_HART) == 1);
static_assert(offsetof(tagFCI_COMMDEF_HART, cURev) == 1 && offsetof(tagFCI_COMMDEF_HART, cPollAddr) == 2 &&
              offsetof(tagFCI_COMMDEF_HART, acUid) == 3 && offsetof(tagFCI_COMMDEF_HART, acTag) == 8 &&
              offsetof(tagFCI_COMMDEF_HART, acDescriptor) == 14 && offsetof(tagFCI_COMMDEF_HART, acDate) == 26 &&
              offsetof(tagFCI_COMMDEF_HART, acMessage) == 29);
static_assert(sizeof(tagFCICOMMDEF) == 60 && offsetof(tagFCICOMMDEF, HartData) == 4);

static_assert(sizeof(tagFCI_BLKDEF_PRESSURE) == 16 && offsetof(tagFCI_BLKDEF_PRESSURE, wUnits) == 12 &&
              offsetof(tagFCI_BLKDEF_PRESSURE, wPressureType) == 14);
static_assert(sizeof(tagFCI_BLKDEF_RTD) == 20 && offsetof(tagFCI_BLKDEF_RTD, wProbeType) == 14 &&
              offsetof(tagFCI_BLKDEF_RTD, wNumWires) == 16 && offsetof(tagFCI_BLKDEF_RTD, wRESERVED) == 18);
static_assert(sizeof(tagFCI_BLKDEF_TC) == 24 && offsetof(tagFCI_BLKDEF_TC, rManualCJC) == 12 &&
              offsetof(tagFCI_BLKDEF_TC, wUnits) == 16 && offsetof(tagFCI_BLKDEF_TC, wProbeType) == 18 &&
              offsetof(tagFCI_BLKDEF_TC, wCJC) == 20 && offsetof(tagFCI_BLKDEF_TC, wProbeConnect) == 22);
static_assert(sizeof(tagFCI_BLKDEF_FREQUENCY) == 20 && offsetof(tagFCI_BLKDEF_FREQUENCY, rAmplitude) == 12 &&
              offsetof(tagFCI_BLKDEF_FREQUENCY, wUnits) == 16 && offsetof(tagFCI_BLKDEF_FREQUENCY, wWaveForm) == 18);
static_assert(sizeof(tagFCI_BLKDEF_HART) == 16 && offsetof(tagFCI_BLKDEF_HART, rLSL) == 4 &&
              offsetof(tagFCI_BLKDEF_HART, wUnits) == 12);
static_assert(sizeof(tagFCI_BLKDEF_DIFFTEMP) == 20 && offsetof(tagFCI_BLKDEF_DIFFTEMP, wDeviceVariable1) == 14 &&
              offsetof(tagFCI_BLKDEF_DIFFTEMP, wDeviceVariable2) == 16);
static_assert(sizeof(tagFCI_BLKDEF_GENERIC) == 16 && offsetof(tagFCI_BLKDEF_GENERIC, wUnits) == 12);
static_assert(sizeof(tagFCI_BLKDEF_SWITCH) == 12 && offsetof(tagFCI_BLKDEF_SWITCH, wTripDirection) == 4 &&
              offsetof(tagFCI_BLKDEF_SWITCH, rWetContactVoltage) == 8);
static_assert(sizeof(tagFCIDEVIN) == 28 && offsetof(tagFCIDEVIN, PressureData) == 4 &&
              offsetof(tagFCIDEVIN, GenericData) == 4);
static_assert(sizeof(tagFCIDEVOUT) == 28 && offsetof(tagFCIDEVOUT, Switch) == 4);

static_assert(sizeof(tagFCI_RELDEF_SQRT) == 4);
static_assert(sizeof(tagFCI_RELDEF_TABLE) == 244 && offsetof(tagFCI_RELDEF_TABLE, rInput) == 4 &&
              offsetof(tagFCI_RELDEF_TABLE, rOutput) == 124);
static_assert(sizeof(tagFCIDEVRELATION) == 248 && offsetof(tagFCIDEVRELATION, TableData) == 4);

static_assert(sizeof(tagFCI_TEST_PROPORTIONAL) == 108 && offsetof(tagFCI_TEST_PROPORTIONAL, wNumTestPoints) == 10 &&
              offsetof(tagFCI_TEST_PROPORTIONAL, arTestPoint) == 12 &&
              offsetof(tagFCI_TEST_PROPORTIONAL, rTestPointTolerance) == 96 &&
              offsetof(tagFCI_TEST_PROPORTIONAL, rAdjustmentLimit) == 100 &&
              offsetof(tagFCI_TEST_PROPORTIONAL, rMaxErrorLimit) == 104);
static_assert(sizeof(tagFCI_TEST_SWITCH) == 24 && offsetof(tagFCI_TEST_SWITCH, bTestReset) == 20);
static_assert(sizeof(tagFCITEST) == 112 && offsetof(tagFCITEST, Test) == 4 && offsetof(tagFCITEST, SwitchTest) == 4);

static_assert(alignof(tagFCI_RESULT_PROPORTIONAL) == 8);
static_assert(offsetof(tagFCI_RESULT_PROPORTIONAL, dInputUpperRangeValue) == 8 &&
              offsetof(tagFCI_RESULT_PROPORTIONAL, nInputRangeUnits) == 16 &&
              offsetof(tagFCI_RESULT_PROPORTIONAL, dOutputLowerRangeValue) == 24 &&
              offsetof(tagFCI_RESULT_PROPORTIONAL, dOutputUpperRangeValue) == 32 &&
              offsetof(tagFCI_RESULT_PROPORTIONAL, nOutputRangeUnits) == 40 &&
              offsetof(tagFCI_RESULT_PROPORTIONAL, nRelationship) == 44 &&
              offsetof(tagFCI_RESULT_PROPORTIONAL, nNumberOfTestPoints) == 48 &&
              offsetof(tagFCI_RESULT_PROPORTIONAL, adInput) == 56 &&
              offsetof(tagFCI_RESULT_PROPORTIONAL, adOutput) == 224 &&
              offsetof(tagFCI_RESULT_PROPORTIONAL, szwAuxEquipManufacturer) == 392);
static_assert(offsetof(tagFCI_RESULT_PROPORTIONAL, szwAuxEquipModel) == fci_layout::kAuxModel &&
              offsetof(tagFCI_RESULT_PROPORTIONAL, szwAuxEquipSerialNum) == fci_layout::kAuxSerial &&
              offsetof(tagFCI_RESULT_PROPORTIONAL, dAmbientTemperature) == fci_layout::kAmbient &&
              offsetof(tagFCI_RESULT_PROPORTIONAL, nAmbientTemperatureUnits) == fci_layout::kAmbientUnits &&
              offsetof(tagFCI_RESULT_PROPORTIONAL, TestDate) == fci_layout::kTestDate &&
              sizeof(tagFCI_RESULT_PROPORTIONAL) == fci_layout::kProportionalSize);
static_assert(sizeof(tagFCI_RESULT_SWITCH) == 32 && offsetof(tagFCI_RESULT_SWITCH, rTripPoint) == 4 &&
              offsetof(tagFCI_RESULT_SWITCH, rResetPoint) == 8 && offsetof(tagFCI_RESULT_SWITCH, bResetTested) == 12 &&
              offsetof(tagFCI_RESULT_SWITCH, TestDate) == 14);
static_assert(offsetof(tagFCIRESULT, Results) == 8 && offsetof(tagFCIRESULT, SwitchResults) == 8 &&
              sizeof(tagFCIRESULT) == fci_layout::kResultSize);
