// The Field Calibrator Interface, version 1.1, as the host sees it: the identities of the
// type library, its interfaces and classes, the status codes and enumerations, and the
// records that carry test definitions in and results out.
//
// The records cross the module boundary as raw memory, so their layout is part of the
// interface: natural alignment with 4-byte float/long/enumerations and 8-byte doubles. The
// static_asserts at the end pin every offset for 4-byte pointers (the layout hosts were built
// against) and for 8-byte pointers (where only the three string pointers of a proportional
// result grow).
//
// The header also serves a Windows host written in C or C++ that includes <windows.h> (not
// lean, or with <objbase.h>) before it: the records and the interfaces are then declared over
// the system's own COM types (see fci/com_base.h), in C with the usual table of function
// pointers behind each interface.
#pragma once

#include "fci/com_base.h"

#if defined(__cplusplus)
#include <cstddef>
#include <cstdint>
// Identities are constants of every translation unit; enumerations are 32 bits wide.
#define FCI_GUID_CONSTANT inline constexpr
// C++ lets an enumeration name its underlying type, which fixes its size at that of INT. C before
// C23 has no such syntax, so the C branch leaves the macro empty and the compiler's own choice of
// type stands.
#define FCI_ENUM_BASE : INT
#define FCI_ALIGN8 alignas(8)
#else
// A const object at file scope has external linkage in C, so two source files including this
// header would define the same identity twice. With static each file gets its own copy.
#define FCI_GUID_CONSTANT static const
#define FCI_ENUM_BASE
#define FCI_ALIGN8 _Alignas(8)
#endif

// ---------------------------------------------------------------------------------------
// Identities

// Type library HVC740Lib, version 1.0, locale 1033.
// {34305E11-72A9-11D3-BAFD-0090275D5324}
FCI_GUID_CONSTANT GUID LIBID_HVC740Lib = {0x34305E11, 0x72A9, 0x11D3, {0xBA, 0xFD, 0x00, 0x90, 0x27, 0x5D, 0x53, 0x24}};

// {FF5EFD41-7B15-11D1-B326-00001CBE02AA}
FCI_GUID_CONSTANT IID IID_ICalibratorInfo = {
    0xFF5EFD41, 0x7B15, 0x11D1, {0xB3, 0x26, 0x00, 0x00, 0x1C, 0xBE, 0x02, 0xAA}};
// {FF5EFD42-7B15-11D1-B326-00001CBE02AA}
FCI_GUID_CONSTANT IID IID_ICalibratorDownload = {
    0xFF5EFD42, 0x7B15, 0x11D1, {0xB3, 0x26, 0x00, 0x00, 0x1C, 0xBE, 0x02, 0xAA}};
// {FF5EFD43-7B15-11D1-B326-00001CBE02AA}
FCI_GUID_CONSTANT IID IID_ICalibratorUpload = {
    0xFF5EFD43, 0x7B15, 0x11D1, {0xB3, 0x26, 0x00, 0x00, 0x1C, 0xBE, 0x02, 0xAA}};

// The four classes, all served by the same driver object. The first one also names the
// registry key that holds the driver settings.
// {FF5EFD4D-7B15-11D1-B326-00001CBE02AA}
FCI_GUID_CONSTANT CLSID CLSID_Varek740 = {0xFF5EFD4D, 0x7B15, 0x11D1, {0xB3, 0x26, 0x00, 0x00, 0x1C, 0xBE, 0x02, 0xAA}};
// {0D4F7E13-549C-4e0e-B6CF-3224924DF9F1}
FCI_GUID_CONSTANT CLSID CLSID_Varek410 = {0x0D4F7E13, 0x549C, 0x4E0E, {0xB6, 0xCF, 0x32, 0x24, 0x92, 0x4D, 0xF9, 0xF1}};
// {88BBD882-D3B4-4e02-BB23-7B005425E363}
FCI_GUID_CONSTANT CLSID CLSID_Varek430 = {0x88BBD882, 0xD3B4, 0x4E02, {0xBB, 0x23, 0x7B, 0x00, 0x54, 0x25, 0xE3, 0x63}};
// {FF5EFD4E-7B15-11D1-B326-00001CBE02AA}
FCI_GUID_CONSTANT CLSID CLSID_TormalindQ520 = {
    0xFF5EFD4E, 0x7B15, 0x11D1, {0xB3, 0x26, 0x00, 0x00, 0x1C, 0xBE, 0x02, 0xAA}};

// Component category "Field Calibrators" that every class implements.
// {ff5efd40-7b15-11d1-b326-00001cbe02aa}
FCI_GUID_CONSTANT GUID CATID_FieldCalibrators = {
    0xFF5EFD40, 0x7B15, 0x11D1, {0xB3, 0x26, 0x00, 0x00, 0x1C, 0xBE, 0x02, 0xAA}};

// ---------------------------------------------------------------------------------------
// Enumerations (all 32-bit)

typedef enum tagFCISTATUS FCI_ENUM_BASE {
  // Compiled hosts hold these numbers, so inserting a value in the middle and shifting the rest
  // would change the meaning of statuses they already know. The HRESULT of a method is a separate
  // outcome, so a caller has both to look at.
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
} tagFCISTATUS,
    FCISTATUS;

typedef enum tagFCICOMMTYPE FCI_ENUM_BASE {
  // Counting starts at 1, so a zero-filled tagFCICOMMDEF carries no named communication type, not
  // even FCI_COMMTYPE_NONE; the type has to be set explicitly.
  FCI_COMMTYPE_NONE = 1,
  FCI_COMMTYPE_HART = 2,
} tagFCICOMMTYPE,
    FCICOMMTYPE;

typedef enum tagFCIBLOCKTYPE FCI_ENUM_BASE {
  // One enumeration tags both sides of a device, but the unions differ: tagFCIDEVIN has no switch
  // member, and tagFCIDEVOUT has none for FCI_BLKTYPE_TEMP_RTD, FCI_BLKTYPE_TEMP_TC or
  // FCI_BLKTYPE_DIFFTEMP. A value with data on one side may have none on the other.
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
} tagFCIBLOCKTYPE,
    FCIBLOCKTYPE;

// Sparse on purpose: a host may send 230 for a switch relationship.
typedef enum tagFCIRELATIONTYPE FCI_ENUM_BASE {
  // Zero is a real value here, unlike in the block, communication and test types, so a zero-filled
  // tagFCIDEVRELATION reads as linear.
  FCI_RELTYPE_LINEAR = 0,
  FCI_RELTYPE_SQRT = 1,
  FCI_RELTYPE_TABLE = 4,
  FCI_RELTYPE_SWITCH = 230,
} tagFCIRELATIONTYPE,
    FCIRELATIONTYPE;

typedef enum tagFCITESTTTYPE FCI_ENUM_BASE {
  FCI_TYPE_PROPORTIONAL = 1,
  FCI_TYPE_SWITCH = 2,
} tagFCITESTTTYPE,
    FCITESTTTYPE;

// ---------------------------------------------------------------------------------------
// The platform's date record (the type library's _SYSTEMTIME); a Windows host has it from the
// system.

#if !FCI_SYSTEM_COM_TYPES
typedef struct _SYSTEMTIME {
  // The day of the week sits between month and day, so a positional initializer of year, month,
  // day would put the day in the wrong field. The 2-byte alignment lets the record follow a WORD
  // without a gap.
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
} SYSTEMTIME;
#endif

// ---------------------------------------------------------------------------------------
// Communication definition

// Identity fields of a HART field device, raw bytes; byte-aligned, 53 bytes.
typedef struct tagFCI_COMMDEF_HART {
  unsigned char cBlockId;
  unsigned char cURev;
  unsigned char cPollAddr;
  unsigned char acUid[5];
  // The sizes match HART's packed text at six bits a character: 6 bytes carry 8 characters, the 12
  // of the descriptor 16 and the 24 of the message 32. These arrays are not terminated strings.
  unsigned char acTag[6];
  unsigned char acDescriptor[12];
  unsigned char acDate[3];
  unsigned char acMessage[24];
} tagFCI_COMMDEF_HART, FCI_COMMDEF_HART;

typedef struct tagFCICOMMDEF {
  tagFCICOMMTYPE CommType;
  union {
    tagFCI_COMMDEF_HART HartData;  // CommType == FCI_COMMTYPE_HART
  };
} tagFCICOMMDEF, FCICOMMDEF;

// ---------------------------------------------------------------------------------------
// Block definitions (ranges in the units wUnits, an FCI unit code)

typedef struct tagFCI_BLKDEF_PRESSURE {
  // Apart from the switch, the block records start with three floats, but the place of wUnits
  // varies: offset 12 here, 16 in tagFCI_BLKDEF_TC and tagFCI_BLKDEF_FREQUENCY, where a fourth
  // float comes first. Read wUnits through the member that DevType selects.
  float rURV;
  float rLRV;
  float rSettling;
  WORD wUnits;
  WORD wPressureType;
} tagFCI_BLKDEF_PRESSURE, FCI_BLKDEF_PRESSURE;

typedef struct tagFCI_BLKDEF_RTD {
  float rURV;
  float rLRV;
  float rSettling;
  WORD wUnits;
  WORD wProbeType;
  WORD wNumWires;
  WORD wRESERVED;
} tagFCI_BLKDEF_RTD, FCI_BLKDEF_RTD;

typedef struct tagFCI_BLKDEF_TC {
  float rURV;
  float rLRV;
  float rSettling;
  // This float moves wUnits to offset 16 and makes the record 24 bytes, the largest of the block
  // definitions, so it sets the size of both device unions.
  float rManualCJC;
  WORD wUnits;
  WORD wProbeType;
  WORD wCJC;
  WORD wProbeConnect;
} tagFCI_BLKDEF_TC, FCI_BLKDEF_TC;

typedef struct tagFCI_BLKDEF_FREQUENCY {
  float rURV;
  float rLRV;
  float rSettling;
  float rAmplitude;
  WORD wUnits;
  WORD wWaveForm;
} tagFCI_BLKDEF_FREQUENCY, FCI_BLKDEF_FREQUENCY;

// Sensor limits rather than range values.
typedef struct tagFCI_BLKDEF_HART {
  float rUSL;
  float rLSL;
  float rSettling;
  WORD wUnits;
} tagFCI_BLKDEF_HART, FCI_BLKDEF_HART;

typedef struct tagFCI_BLKDEF_DIFFTEMP {
  float rURV;
  float rLRV;
  float rSettling;
  WORD wUnits;
  WORD wDeviceVariable1;
  WORD wDeviceVariable2;
} tagFCI_BLKDEF_DIFFTEMP, FCI_BLKDEF_DIFFTEMP;

typedef struct tagFCI_BLKDEF_GENERIC {
  float rURV;
  float rLRV;
  float rSettling;
  WORD wUnits;
} tagFCI_BLKDEF_GENERIC, FCI_BLKDEF_GENERIC;

typedef struct tagFCI_BLKDEF_SWITCH {
  // This record shares no leading fields with the other block definitions: in the union,
  // wContactType and wForm lie over the four bytes of rURV. Code that reads a range before
  // checking DevType would get contact settings as a float.
  WORD wContactType;
  WORD wForm;
  WORD wTripDirection;
  float rWetContactVoltage;  // after two alignment bytes
} tagFCI_BLKDEF_SWITCH, FCI_BLKDEF_SWITCH;

typedef struct tagFCIDEVIN {
  tagFCIBLOCKTYPE DevType;
  union {
    tagFCI_BLKDEF_PRESSURE PressureData;
    tagFCI_BLKDEF_RTD TempRtdData;
    tagFCI_BLKDEF_TC TempTcData;
    // Has the same structure as TempRtdData, so the bytes cannot tell the two apart; only DevType
    // does. The same goes for the two members of type tagFCI_BLKDEF_TC.
    tagFCI_BLKDEF_RTD TempMeasRtdData;
    tagFCI_BLKDEF_TC TempMeasTcData;
    tagFCI_BLKDEF_FREQUENCY FrequencyData;
    tagFCI_BLKDEF_HART HartData;
    tagFCI_BLKDEF_DIFFTEMP DiffTempData;
    tagFCI_BLKDEF_GENERIC GenericData;
  };
} tagFCIDEVIN, FCIDEVIN;

typedef struct tagFCIDEVOUT {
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
} tagFCIDEVOUT, FCIDEVOUT;

// ---------------------------------------------------------------------------------------
// Relationship definition

typedef struct tagFCI_RELDEF_SQRT {
  float rBreakPoint;
} tagFCI_RELDEF_SQRT, FCI_RELDEF_SQRT;

#if defined(__cplusplus)
// Sets the extent of both arrays in tagFCI_RELDEF_TABLE, so it is part of the layout: 31 would
// move rOutput from 124 to 128 and grow the record from 244 to 252 bytes.
inline constexpr int kFciMaxTablePoints = 30;
#else
enum { kFciMaxTablePoints = 30 };
#endif

typedef struct tagFCI_RELDEF_TABLE {
  // Counts the entries in use; the arrays keep their full 30 places in any case. A WORD can hold
  // far more than 30, so the count has to be checked before it bounds a loop over rInput or
  // rOutput.
  WORD wNumPoints;
  WORD wInterpolate;
  float rInput[kFciMaxTablePoints];
  float rOutput[kFciMaxTablePoints];
} tagFCI_RELDEF_TABLE, FCI_RELDEF_TABLE;

typedef struct tagFCIDEVRELATION {
  // The union has no member for FCI_RELTYPE_LINEAR or FCI_RELTYPE_SWITCH; for those two this tag
  // alone is the definition.
  tagFCIRELATIONTYPE RelType;
  union {
    tagFCI_RELDEF_SQRT SqrtData;
    tagFCI_RELDEF_TABLE TableData;
  };
} tagFCIDEVRELATION, FCIDEVRELATION;

// ---------------------------------------------------------------------------------------
// Test definition

#if defined(__cplusplus)
inline constexpr int kFciMaxTestPoints = 21;
#else
enum { kFciMaxTestPoints = 21 };
#endif

typedef struct tagFCI_TEST_PROPORTIONAL {
  // Holds offset 0. Without it the five remaining words would each move up by two bytes, while
  // arTestPoint would stay at 12 because padding would fill the gap.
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
} tagFCI_TEST_PROPORTIONAL, FCI_TEST_PROPORTIONAL;

typedef struct tagFCI_TEST_SWITCH {
  float rTripSetPoint;
  float rTripTolerance;
  float rResetDeadband;
  float rDeadbandTolerance;
  float rRampTime;
  LONG bTestReset;
} tagFCI_TEST_SWITCH, FCI_TEST_SWITCH;

typedef struct tagFCITEST {
  tagFCITESTTTYPE TestType;
  union {
    tagFCI_TEST_PROPORTIONAL Test;
    tagFCI_TEST_SWITCH SwitchTest;
  };
} tagFCITEST, FCITEST;

// ---------------------------------------------------------------------------------------
// Results. Doubles are 8-aligned explicitly: some 32-bit ABIs align a double member to 4
// only, which would move every field after the first int.

typedef struct tagFCI_RESULT_PROPORTIONAL {
  FCI_ALIGN8 double dInputLowerRangeValue;
  FCI_ALIGN8 double dInputUpperRangeValue;
  int nInputRangeUnits;  // FCI unit code
  // The int before ends at 20, so four padding bytes bring this double to 24. On an ABI that
  // aligns double members to 4 it would land on 20 without the explicit alignment.
  FCI_ALIGN8 double dOutputLowerRangeValue;
  FCI_ALIGN8 double dOutputUpperRangeValue;
  int nOutputRangeUnits;
  int nRelationship;  // a tagFCIRELATIONTYPE value
  // Ends at 52, so adInput begins at 56 after four padding bytes. Each array takes 21 * 8 = 168
  // bytes, which puts adOutput at 224 and the first string pointer at 392.
  int nNumberOfTestPoints;
  FCI_ALIGN8 double adInput[kFciMaxTestPoints];
  FCI_ALIGN8 double adOutput[kFciMaxTestPoints];
  // The record holds pointers, not text, so a plain copy of it shares the three strings with the
  // original, and they must still be freed only once.
  LPWSTR szwAuxEquipManufacturer;
  LPWSTR szwAuxEquipModel;
  LPWSTR szwAuxEquipSerialNum;
  FCI_ALIGN8 double dAmbientTemperature;
  int nAmbientTemperatureUnits;
  SYSTEMTIME TestDate;
} tagFCI_RESULT_PROPORTIONAL, FCI_RESULT_PROPORTIONAL;

typedef struct tagFCI_RESULT_SWITCH {
  WORD wUnits;
  float rTripPoint;  // after two alignment bytes
  float rResetPoint;
  WORD bResetTested;
  SYSTEMTIME TestDate;
} tagFCI_RESULT_SWITCH, FCI_RESULT_SWITCH;

typedef struct tagFCIRESULT {
  tagFCITESTTTYPE ResultType;
  union {  // at offset 8: the proportional result is 8-aligned
    tagFCI_RESULT_PROPORTIONAL Results;
    // The union starts at 8 for this member too, although its own alignment is only 4, because the
    // proportional result sets the alignment of the whole union.
    tagFCI_RESULT_SWITCH SwitchResults;
  };
} tagFCIRESULT, FCIRESULT;

// ---------------------------------------------------------------------------------------
// Interfaces. Every method returns an HRESULT and reports its outcome in pStatus; wide
// strings handed out are task-allocated and freed by the caller.

#if defined(__GNUC__) && defined(__cplusplus)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

// In C, the system's macros name the interface being declared by INTERFACE.
#undef INTERFACE
#define INTERFACE ICalibratorInfo
// The order of the methods fixes their slots in the table of function pointers. Hosts call by
// slot, so inserting, removing or swapping a method would send compiled hosts to the wrong
// function; an addition would need an interface of its own with a new identity.
FCI_INTERFACE(ICalibratorInfo, IUnknown) {
  FCI_IUNKNOWN_METHODS
  FCI_METHOD(DriverProperties)(FCI_THIS_ tagFCISTATUS * pStatus) FCI_PURE;
  // Hands out the session id that the session methods here and in the download and upload
  // interfaces take as their first argument.
  FCI_METHOD(Open)
  (FCI_THIS_ INT nPortNumber, LONG * plSessionId, LONG * plCapabilities, tagFCISTATUS * pStatus) FCI_PURE;
  FCI_METHOD(Close)(FCI_THIS_ LONG lSessionId, tagFCISTATUS * pStatus) FCI_PURE;
  FCI_METHOD(Properties)(FCI_THIS_ LONG lSessionId, tagFCISTATUS * pStatus) FCI_PURE;
  FCI_METHOD(GetId)
  (FCI_THIS_ LONG lSessionId, LPWSTR * pszwCalManufacturer, LPWSTR * pszwCalModel, LPWSTR * pszwCalSerialNum,
   tagFCISTATUS * pStatus) FCI_PURE;
  FCI_METHOD(GetCalDates)
  (FCI_THIS_ LONG lSessionId, SYSTEMTIME * pLastCalDate, SYSTEMTIME * pNextCalDueDate, tagFCISTATUS * pStatus) FCI_PURE;
  FCI_METHOD(SetDateAndTime)(FCI_THIS_ LONG lSessionId, tagFCISTATUS * pStatus) FCI_PURE;
  FCI_METHOD(SetTempStandard)(FCI_THIS_ LONG lSessionId, INT nTemperatureStd, tagFCISTATUS * pStatus) FCI_PURE;
  FCI_METHOD(GetTestResultsCount)(FCI_THIS_ LONG lSessionId, INT * pnCount, tagFCISTATUS * pStatus) FCI_PURE;
  FCI_METHOD(ClearMemory)(FCI_THIS_ LONG lSessionId, tagFCISTATUS * pStatus) FCI_PURE;
  // Takes no session id, so a host can call it without one from Open. Its five definition records
  // are of the same types DownloadTag takes, so the same records can be checked first and sent
  // after.
  FCI_METHOD(ValidateTag)
  (FCI_THIS_ tagFCICOMMDEF * pCommDef, tagFCIDEVIN * pInputDef, tagFCIDEVOUT * pOutputDef,
   tagFCIDEVRELATION * pRelationDef, tagFCITEST * pTestDef, tagFCISTATUS * pStatus) FCI_PURE;
};
#undef INTERFACE

#define INTERFACE ICalibratorDownload
FCI_INTERFACE(ICalibratorDownload, IUnknown) {
  FCI_IUNKNOWN_METHODS
  FCI_METHOD(StartDownloading)(FCI_THIS_ LONG lSessionId, LPWSTR szSessionName, tagFCISTATUS * pStatus) FCI_PURE;
  // The LPWSTR arguments go in and stay the caller's; pszwLocationInCalibrator is a pointer to a
  // pointer and brings a string back for the caller to free.
  FCI_METHOD(DownloadTag)
  (FCI_THIS_ LONG lSessionId, LPWSTR szwDeviceTag, LPWSTR szwDeviceSerialNum, tagFCICOMMDEF * pCommDef,
   tagFCIDEVIN * pInputDef, tagFCIDEVOUT * pOutputDef, tagFCIDEVRELATION * pRelationDef, tagFCITEST * pTestDef,
   LPWSTR szwSetupInstructions, LPWSTR szwCleanupInstructions, LPWSTR * pszwLocationInCalibrator,
   tagFCISTATUS * pStatus) FCI_PURE;
  FCI_METHOD(FinishDownloading)(FCI_THIS_ LONG lSessionId, tagFCISTATUS * pStatus) FCI_PURE;
  FCI_METHOD(AbortDownload)(FCI_THIS_ LONG lSessionId, tagFCISTATUS * pStatus) FCI_PURE;
};
#undef INTERFACE

#define INTERFACE ICalibratorUpload
FCI_INTERFACE(ICalibratorUpload, IUnknown) {
  FCI_IUNKNOWN_METHODS
  FCI_METHOD(StartUploading)(FCI_THIS_ LONG lSessionId, tagFCISTATUS * pStatus) FCI_PURE;
  // No argument says which record to fetch, so the position lies with the driver and repeated
  // calls step through the results. Five strings come back directly, and each proportional result
  // can carry three more, up to 5 + 3 + 3 = 11 to free. A switch result has none, so ResultType
  // has to be checked before those pointers are touched.
  FCI_METHOD(UploadNextTag)
  (FCI_THIS_ LONG lSessionId, LPWSTR * pszwLocationInCalibrator, LPWSTR * pszwDeviceTag, LPWSTR * pszwDeviceSerialNum,
   LPWSTR * pszwTechnician, LPWSTR * pszwServiceNote, INT * pnTemperatureStd, tagFCICOMMDEF * pCommDef,
   tagFCIRESULT * pAsFound, tagFCIRESULT * pAsLeft, tagFCISTATUS * pStatus) FCI_PURE;
  FCI_METHOD(FinishUploading)(FCI_THIS_ LONG lSessionId, tagFCISTATUS * pStatus) FCI_PURE;
  FCI_METHOD(AbortUpload)(FCI_THIS_ LONG lSessionId, tagFCISTATUS * pStatus) FCI_PURE;
};
#undef INTERFACE

#if defined(__GNUC__) && defined(__cplusplus)
#pragma GCC diagnostic pop
#endif

  // ---------------------------------------------------------------------------------------
  // Layout. Hosts rely on these offsets; a change here breaks every host.

#if defined(__cplusplus)

namespace fci_layout {
// Picks one side of the offset pairs below by the build's own pointer size. One build checks only
// one of the two layouts, so a change needs building for both.
inline constexpr bool kWidePointers = sizeof(void*) == 8;
// Offsets inside a proportional result from the first string pointer on.
inline constexpr std::size_t kAuxModel = kWidePointers ? 400 : 396;
inline constexpr std::size_t kAuxSerial = kWidePointers ? 408 : 400;
// Three 4-byte pointers end at 404, and the 8-byte alignment of the double moves it on to 408.
// Three 8-byte pointers end at 416, which needs no padding.
inline constexpr std::size_t kAmbient = kWidePointers ? 416 : 408;
inline constexpr std::size_t kAmbientUnits = kWidePointers ? 424 : 416;
inline constexpr std::size_t kTestDate = kWidePointers ? 428 : 420;
// The date ends at 428 + 16 = 444 or 420 + 16 = 436, and the size is rounded up to a multiple of
// 8, giving 448 or 440.
inline constexpr std::size_t kProportionalSize = kWidePointers ? 448 : 440;
inline constexpr std::size_t kResultSize = kWidePointers ? 456 : 448;
}  // namespace fci_layout

// The pairs above know just two pointer sizes; any other would fall into the 4-byte column, so it
// is refused here. These checks exist only in a C++ build, so compiling as C does not show a
// layout change.
static_assert(sizeof(void*) == 4 || sizeof(void*) == 8);
static_assert(sizeof(int) == 4 && sizeof(float) == 4 && sizeof(double) == 8);
static_assert(sizeof(tagFCISTATUS) == 4 && sizeof(tagFCICOMMTYPE) == 4 && sizeof(tagFCIBLOCKTYPE) == 4 &&
              sizeof(tagFCIRELATIONTYPE) == 4 && sizeof(tagFCITESTTTYPE) == 4);

// Size alone would not be enough: with an alignment of 4, TestDate in the switch result would move
// from 14 to 16 and that record would still be 32 bytes.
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

// The explicit alignment of the doubles must carry over to the whole record, or the union in
// tagFCIRESULT could start at 4 instead of 8.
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
// The first pointer is at 392 in both layouts; from the second one on the offsets depend on the
// pointer size, hence the named values.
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

#endif  // __cplusplus
