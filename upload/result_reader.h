// The upload side of the tag translator: reading result files and walking the instrument's
// memory directory during an upload. CTagTranslator (download/tag_translator.h) derives from
// it, so both sides share one object per driver and one link to the instrument.
//
// A result file arrives as one text in memory, passed as its first and its last byte; every
// reader stays within that range whatever the bytes are. Readers that answer 0 or 1 give 0
// when the value was found.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fci/fci.h"
#include "link/directory.h"
#include "upload/procedure_ranges.h"
#include "upload/result_markers.h"

class CInstrumentLink;

// Whether a header value was found in a result file and copied.
enum HeaderValue : int {
  ValueFound = 0,
  ValueMissing = 1,    // no such key, no value on its line, or a value the driver does not use
  ValueMalformed = 2,  // the key's line is there and its value is not of the key's form: a file
                       // spoiled on its way, which is not taken as read
};

class CResultReader {
 public:
  // Value buffers of the header keys: the longest value plus its terminating zero.
  static constexpr std::size_t kFileNameSize = 21;
  static constexpr std::size_t kDeviceSerialSize = 25;
  static constexpr std::size_t kTechnicianSize = 21;
  static constexpr std::size_t kSensorSerialSize = 21;
  static constexpr std::size_t kUnitWordSize = 20;

  explicit CResultReader(CInstrumentLink* link) : link_(link) {}
  CResultReader(const CResultReader&) = delete;
  CResultReader& operator=(const CResultReader&) = delete;

  // Header values. A key's line is the first line that begins with the key and a TAB; its
  // value is the text between the last TAB and the CR of that line. A key's name elsewhere,
  // as in a device tag on the FILENAME line, is not its line.
  [[nodiscard]] static HeaderValue FindKeyValue(const char* first, const char* last, const char* key, char* buffer,
                                                std::size_t size);
  // The "FILENAME" value cut at its last '.': the location and device tag.
  [[nodiscard]] static HeaderValue ReadFileName(const char* first, const char* last, char (&buffer)[kFileNameSize]);
  [[nodiscard]] static HeaderValue ReadDeviceSerial(const char* first, const char* last,
                                                    char (&buffer)[kDeviceSerialSize]);
  // The key is the prompt the procedure asks the technician with, in capitals.
  [[nodiscard]] static HeaderValue ReadTechnician(const char* first, const char* last, char (&buffer)[kTechnicianSize]);
  // A whole integer; ValueMalformed for a value that is not one.
  [[nodiscard]] static HeaderValue ReadRecordType(const char* first, const char* last, std::int32_t* record_type);
  // A number, a space and a unit: ValueMissing for a unit that ends in neither C nor F,
  // ValueMalformed for a value of another form.
  [[nodiscard]] static HeaderValue ReadAmbientTemperature(const char* first, const char* last, double* value,
                                                          std::int32_t* unit);
  // Day/month/year and, when the file has one, hour:minute (seconds after them aside), in
  // digits; ValueMalformed for a date or time of another form.
  [[nodiscard]] static HeaderValue ReadTestDate(const char* first, const char* last, SYSTEMTIME* date);
  // The word after the '(' on the "PRESSURE EXT" line. ValueMissing without such a line,
  // ValueMalformed without a '(' on it, or for an empty word or one the text ends in.
  [[nodiscard]] static HeaderValue ReadSensorSerial(const char* first, const char* last,
                                                    char (&buffer)[kSensorSerialSize]);
  // Whether the text is a result file that arrived whole as `name`: it ends with the CR LF
  // of its last line and its FILENAME is `name`.
  [[nodiscard]] static bool IsWholeResultFile(const char* first, const char* last, const char* name);
  // The unit words at the end of the output and input column headings (the line after the
  // "RECORD TYPE" line). False without a "RECORD TYPE" line or for an unknown record type.
  [[nodiscard]] static bool ReadColumnUnits(const char* first, const char* last, std::int32_t record_type,
                                            char (&output_unit)[kUnitWordSize], char (&input_unit)[kUnitWordSize]);

  // Requests the procedure `name` from the instrument and reads its TA= line.
  [[nodiscard]] tagFCISTATUS ReadProcedureRanges(const char* name, ProcedureRanges* ranges);
  // Marks every proportional field as not read; other result types are left alone.
  static void ClearResult(tagFCIRESULT* result);
  // Ranges and relationship from the procedure, units, ambient temperature, test date and
  // sensor serial from the file, into both records.
  [[nodiscard]] tagFCISTATUS ReadResultHeader(const char* first, const char* last, const char* procedure_name,
                                              std::int32_t record_type, tagFCIRESULT* as_found, tagFCIRESULT* as_left);
  // The ambient temperature and test date of an as-left file into its record, where the file
  // gives them (the record keeps those of the as-found file where it does not).
  [[nodiscard]] static tagFCISTATUS ReadAsLeftHeader(const char* first, const char* last, tagFCIRESULT* as_left);
  // The test points of the file into one record.
  [[nodiscard]] static tagFCISTATUS ReadResultPoints(const char* first, const char* last, std::int32_t record_type,
                                                     tagFCIRESULT* result);

  // The upload walk over the link's memory directory. The taken flags of the directory
  // entries are its only state; a directory read starts it afresh.
  [[nodiscard]] tagFCISTATUS BeginUpload();
  // The next as-found result file not yet taken, with its as-left file. An as-found file that
  // did not come whole (not received, not as long as listed, cut short, another file's, a line
  // of the wrong form) fails the call with FCI_FAILED, its tag named after the listed file;
  // one that came whole but cannot be uploaded (its procedure gone, a record type or relation
  // the driver does not take, too many points) is passed over, its strings released.
  [[nodiscard]] tagFCISTATUS UploadNext(LPWSTR* location, LPWSTR* device_tag, LPWSTR* device_serial, LPWSTR* technician,
                                        std::int32_t* temperature_std, tagFCICOMMDEF* comm_def, tagFCIRESULT* as_found,
                                        tagFCIRESULT* as_left);
  [[nodiscard]] tagFCISTATUS UploadResultFile(DirectoryPosition position, const char* name, LPWSTR* location,
                                              LPWSTR* device_tag, LPWSTR* device_serial, LPWSTR* technician,
                                              std::int32_t* temperature_std, tagFCICOMMDEF* comm_def,
                                              tagFCIRESULT* as_found, tagFCIRESULT* as_left, std::int32_t* record_type);
  [[nodiscard]] tagFCISTATUS ReadTagStrings(const char* first, const char* last, const char* procedure_name,
                                            std::int32_t record_type, LPWSTR* location, LPWSTR* device_tag,
                                            LPWSTR* device_serial, LPWSTR* technician, std::int32_t* temperature_std,
                                            tagFCICOMMDEF* comm_def, tagFCIRESULT* as_found, tagFCIRESULT* as_left);
  [[nodiscard]] tagFCISTATUS UploadAsLeft(const char* as_found_name, std::int32_t record_type, tagFCIRESULT* as_left);

 protected:
  ~CResultReader() = default;
  CInstrumentLink* link_;

 private:
  // Counts the header readings, each of which clears both records: from then on their sensor
  // serials are the driver's to release when the file is passed over.
  unsigned header_reads_ = 0;
};
