// The records, enumerations and identities that hosts compile against. Offsets are measured on
// real objects through the member paths a host writes (rec.Results.adInput), so a union that
// lost its anonymity or a field that moved shows here by name.
#include <gtest/gtest.h>

#include <string>

#include "fci/fci.h"
#include "platform/task_memory.h"

namespace {

// Pins the binary interface hosts compile against: member offsets, record sizes, enumeration
// values and the text form of the GUIDs. The offset and size tests fill tables of OffsetCase and
// compare them in a loop with EXPECT, so one run names each mismatch instead of stopping at the
// first. kWide chooses the expected number where pointer size changes the layout. RegistryText
// turns a GUID into the string that the last test compares.
constexpr bool kWide = sizeof(void*) == 8;

// Subtracts the two addresses as byte pointers. The field has to be a member of that same record
// object, passed by reference; a copy of it would yield a meaningless distance.
template <typename Record, typename Field>
std::size_t OffsetIn(const Record& record, const Field& field) {
  return static_cast<std::size_t>(reinterpret_cast<const char*>(&field) - reinterpret_cast<const char*>(&record));
}

// Also serves the size test, where the path is a type name and the actual value a sizeof.
struct OffsetCase {
  const char* path;
  std::size_t actual;
  std::size_t expected;
};

TEST(FciRecords, FieldsSitAtTheirInterfaceOffsets) {
  // Just the addresses inside these objects are used, so their zeroed contents don't matter.
  const tagFCIRESULT result{};
  const tagFCIDEVIN in{};
  const tagFCIDEVOUT out{};
  const tagFCITEST test{};
  const tagFCICOMMDEF comm{};
  const tagFCIDEVRELATION relation{};
  // Expected values are written as the start of the union in the outer record plus the offset
  // within its member: Results starts at 8 and adInput at 56 inside it, so 64. Three pointers
  // start at 392. With 8-byte pointers they end at 416, where dAmbientTemperature follows
  // directly; with 4-byte pointers they end at 404 and the double is padded to 408.
  const OffsetCase cases[] = {
      {"result.Results", OffsetIn(result, result.Results), 8},
      {"result.Results.nInputRangeUnits", OffsetIn(result, result.Results.nInputRangeUnits), 8 + 16},
      {"result.Results.dOutputLowerRangeValue", OffsetIn(result, result.Results.dOutputLowerRangeValue), 8 + 24},
      {"result.Results.nNumberOfTestPoints", OffsetIn(result, result.Results.nNumberOfTestPoints), 8 + 48},
      {"result.Results.adInput", OffsetIn(result, result.Results.adInput), 8 + 56},
      {"result.Results.adOutput", OffsetIn(result, result.Results.adOutput), 8 + 224},
      {"result.Results.szwAuxEquipManufacturer", OffsetIn(result, result.Results.szwAuxEquipManufacturer), 8 + 392},
      {"result.Results.szwAuxEquipSerialNum", OffsetIn(result, result.Results.szwAuxEquipSerialNum),
       8 + (kWide ? 408u : 400u)},
      {"result.Results.dAmbientTemperature", OffsetIn(result, result.Results.dAmbientTemperature),
       8 + (kWide ? 416u : 408u)},
      {"result.Results.TestDate", OffsetIn(result, result.Results.TestDate), 8 + (kWide ? 428u : 420u)},
      {"result.SwitchResults.rTripPoint", OffsetIn(result, result.SwitchResults.rTripPoint), 8 + 4},
      {"result.SwitchResults.TestDate", OffsetIn(result, result.SwitchResults.TestDate), 8 + 14},
      {"in.PressureData.rURV", OffsetIn(in, in.PressureData.rURV), 4},
      {"in.PressureData.wPressureType", OffsetIn(in, in.PressureData.wPressureType), 4 + 14},
      {"in.TempTcData.wProbeConnect", OffsetIn(in, in.TempTcData.wProbeConnect), 4 + 22},
      {"in.DiffTempData.wDeviceVariable2", OffsetIn(in, in.DiffTempData.wDeviceVariable2), 4 + 16},
      {"out.Switch.rWetContactVoltage", OffsetIn(out, out.Switch.rWetContactVoltage), 4 + 8},
      {"out.FrequencyData.wWaveForm", OffsetIn(out, out.FrequencyData.wWaveForm), 4 + 18},
      {"test.Test.arTestPoint", OffsetIn(test, test.Test.arTestPoint), 4 + 12},
      {"test.Test.rMaxErrorLimit", OffsetIn(test, test.Test.rMaxErrorLimit), 4 + 104},
      {"test.SwitchTest.bTestReset", OffsetIn(test, test.SwitchTest.bTestReset), 4 + 20},
      {"comm.HartData.acTag", OffsetIn(comm, comm.HartData.acTag), 4 + 8},
      {"comm.HartData.acMessage", OffsetIn(comm, comm.HartData.acMessage), 4 + 29},
      {"relation.TableData.rOutput", OffsetIn(relation, relation.TableData.rOutput), 4 + 124},
  };
  for (const OffsetCase& c : cases) EXPECT_EQ(c.actual, c.expected) << c.path;
}

TEST(FciRecords, RecordsHaveTheirInterfaceSizes) {
  // Sizes include the padding at the end. The HART block is 53 bytes from offset 4, which makes
  // 57, rounded up to 60. In the wide tagFCIRESULT, TestDate ends at 428 + 16 = 444, rounded up to
  // 448 for the 8-byte alignment, and the 8 bytes ahead of the union bring it to 456.
  const OffsetCase cases[] = {
      {"tagFCICOMMDEF", sizeof(tagFCICOMMDEF), 60},
      {"tagFCI_COMMDEF_HART", sizeof(tagFCI_COMMDEF_HART), 53},
      {"tagFCIDEVIN", sizeof(tagFCIDEVIN), 28},
      {"tagFCIDEVOUT", sizeof(tagFCIDEVOUT), 28},
      {"tagFCIDEVRELATION", sizeof(tagFCIDEVRELATION), 248},
      {"tagFCITEST", sizeof(tagFCITEST), 112},
      {"tagFCIRESULT", sizeof(tagFCIRESULT), kWide ? 456u : 448u},
      {"tagFCI_RESULT_SWITCH", sizeof(tagFCI_RESULT_SWITCH), 32},
      {"SYSTEMTIME", sizeof(SYSTEMTIME), 16},
  };
  for (const OffsetCase& c : cases) EXPECT_EQ(c.actual, c.expected) << c.path;
}

TEST(FciEnumerations, ValuesAreThoseOfTheInterface) {
  // Constants of different enumerations share this table as plain integers. The relationship types
  // jump from 4 to 230, so each value is written out rather than taken from its position.
  const std::pair<std::int32_t, std::int32_t> cases[] = {
      {FCI_OK, 0},
      {FCI_REVISION_ERROR, 3},
      {FCI_WRONG_SESSION, 7},
      {FCI_ERR_IN_RANGE, 9},
      {FCI_ERR_INOUT, 17},
      {FCI_ERR_TESTPOINT, 23},
      {FCI_ERR_TAG, 26},
      {FCI_MEM_FULL, 27},
      {FCI_END_OF_UPLOAD, 30},
      {FCI_ERR_DOWNLOAD, 31},
      {FCI_ERR_MAXPOINTS, 34},
      {FCI_END, 35},
      {FCI_COMMTYPE_NONE, 1},
      {FCI_COMMTYPE_HART, 2},
      {FCI_BLKTYPE_GENERIC, 1},
      {FCI_BLKTYPE_PRESSURE, 5},
      {FCI_BLKTYPE_HART, 8},
      {FCI_BLKTYPE_DIFFTEMP, 10},
      {FCI_RELTYPE_LINEAR, 0},
      {FCI_RELTYPE_SQRT, 1},
      {FCI_RELTYPE_TABLE, 4},
      {FCI_RELTYPE_SWITCH, 230},
      {FCI_TYPE_PROPORTIONAL, 1},
      {FCI_TYPE_SWITCH, 2},
  };
  // The pair carries no name, so the message gives the expected number to find the entry by.
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected) << "expected " << expected;
}

// Every status code from FCI_OK to FCI_END exists, in order, with no gap.
TEST(FciEnumerations, StatusCodesRunWithoutGaps) {
  // An entry's index is its expected value: FCI_ERR_TAG is the 27th entry and must be 26. A new
  // code has to be inserted at its numeric place.
  const tagFCISTATUS all[] = {
      FCI_OK,
      FCI_FAILED,
      FCI_COMM_ERROR,
      FCI_REVISION_ERROR,
      FCI_CANCELED,
      FCI_NOT_SUPPORTED,
      FCI_ALREADY_OPEN,
      FCI_WRONG_SESSION,
      FCI_WRONG_CALIBRATOR,
      FCI_ERR_IN_RANGE,
      FCI_ERR_IN_UNITS,
      FCI_ERR_IN_TYPE,
      FCI_ERR_IN_MANUAL,
      FCI_ERR_OUT_RANGE,
      FCI_ERR_OUT_UNITS,
      FCI_ERR_OUT_TYPE,
      FCI_ERR_OUT_MANUAL,
      FCI_ERR_INOUT,
      FCI_ERR_RELATION,
      FCI_ERR_PROBE,
      FCI_ERR_CJC,
      FCI_ERR_ENUM,
      FCI_ERR_RESOURCE,
      FCI_ERR_TESTPOINT,
      FCI_ERR_TESTTYPE,
      FCI_ERR_POWER,
      FCI_ERR_TAG,
      FCI_MEM_FULL,
      FCI_MEM_EMPTY,
      FCI_MEM_HAS_DATA,
      FCI_END_OF_UPLOAD,
      FCI_ERR_DOWNLOAD,
      FCI_ERR_TAGLENGTH,
      FCI_ERR_SNLENGTH,
      FCI_ERR_MAXPOINTS,
      FCI_END,
  };
  // The loop below would notice an entry missing from the middle, since the later ones shift, but
  // not one missing at the end. The count of 36, for codes 0 to 35, covers that.
  ASSERT_EQ(std::size(all), 36u);
  for (std::size_t i = 0; i < std::size(all); ++i) EXPECT_EQ(all[i], static_cast<std::int32_t>(i));
}

// StringFromCLSID allocates the text and the caller frees it with CoTaskMemFree. Cutting each
// character down to char loses nothing, since GUID text is braces, hyphens and hex digits. If no
// string comes back the loop is skipped and the result is empty.
std::string RegistryText(const GUID& guid) {
  LPOLESTR wide = nullptr;
  EXPECT_EQ(StringFromCLSID(guid, &wide), S_OK);
  std::string text;
  for (LPOLESTR c = wide; c != nullptr && *c != 0; ++c) text.push_back(static_cast<char>(*c));
  CoTaskMemFree(wide);
  return text;
}

TEST(FciIdentities, GuidsReadAsPublished) {
  // The comparison is by exact text, so the braces and the capital hex digits count as well.
  const std::pair<const GUID*, const char*> cases[] = {
      {&IID_ICalibratorInfo, "{FF5EFD41-7B15-11D1-B326-00001CBE02AA}"},
      {&IID_ICalibratorDownload, "{FF5EFD42-7B15-11D1-B326-00001CBE02AA}"},
      {&IID_ICalibratorUpload, "{FF5EFD43-7B15-11D1-B326-00001CBE02AA}"},
      {&CLSID_Varek740, "{FF5EFD4D-7B15-11D1-B326-00001CBE02AA}"},
      {&CLSID_Varek410, "{0D4F7E13-549C-4E0E-B6CF-3224924DF9F1}"},
      {&CLSID_Varek430, "{88BBD882-D3B4-4E02-BB23-7B005425E363}"},
      {&CLSID_TormalindQ520, "{FF5EFD4E-7B15-11D1-B326-00001CBE02AA}"},
      {&LIBID_HVC740Lib, "{34305E11-72A9-11D3-BAFD-0090275D5324}"},
      {&CATID_FieldCalibrators, "{FF5EFD40-7B15-11D1-B326-00001CBE02AA}"},
  };
  for (const auto& [guid, text] : cases) EXPECT_EQ(RegistryText(*guid), text);
}

}  // namespace
