// One answer spoiled on the line between the driver and the simulated instrument: bytes lost,
// doubled or changed as an overrun, a noisy cable or a second program reading the line spoils
// them (the simulator's lose-byte, double-byte, change-byte and cut-answer faults, which play
// the same in process, on the virtual clock, and behind hvcsim's pty). The table goes over the
// memory listing and every line kind of a result file, and over the procedure the ranges are
// read back from, for the memory of one tag PT-101 with its as-found and as-left files as a
// field run leaves it. Each case says what the count and the upload report when the answer
// spoiled is the first of its kind they ask for: never a result taken as whole that is not
// the instrument's, so that nothing is erased that did not come whole.
#pragma once

#include <string>
#include <vector>

#include "fci/fci.h"
#include "host/results/status_names.h"
#include "host/instrument/upload_run.h"

namespace testsupport {

struct SpoiledAnswer {
  const char* name;
  std::string fault;    // as hvcsim takes it
  std::string outcome;  // as SpoiledOutcome gives it
};

// The count, then the upload's start when it failed, else every tag it handed out with its
// status: "count FAILED / start FAILED" for a refused listing, "count 1 / PT-101 FAILED" for a
// file not read whole.
inline std::string SpoiledOutcome(tagFCISTATUS count_status, std::int32_t count, const host::UploadRun& run) {
  const auto name = [](tagFCISTATUS status) { return std::string(host::StatusName(status)).substr(4); };
  std::string text = "count " + (count_status == FCI_OK ? std::to_string(count) : name(count_status)) + " /";
  if (run.start_status != FCI_OK) return text + " start " + name(run.start_status);
  for (const host::UploadedTag& tag : run.tags) text += " " + tag.tag.value_or("(no name)") + " " + name(tag.status);
  return text;
}

inline const std::vector<SpoiledAnswer>& SpoiledAnswers() {
  static const std::vector<SpoiledAnswer> kCases = {
      // The listing: its first line with the count, an entry line, and the empty line that
      // ends it. A listing that lost, gained or merged a line, or whose entry was spoiled in a
      // separator or in its name's kind, is refused as a whole.
      {"ListingCountLost", "lose-byte=ML?@ML=+0", "count FAILED / start FAILED"},
      {"ListingCountDoubled", "double-byte=ML?@ML=+0", "count FAILED / start FAILED"},
      {"ListingFirstLineFeedLost", "lose-byte=ML?@ML=+2", "count FAILED / start FAILED"},
      {"EntryTabLost", "lose-byte=ML?@PT-101.1+0", "count FAILED / start FAILED"},
      {"EntryTabBecameASpace", "change-byte=ML?@PT-101.1+0:20", "count FAILED / start FAILED"},
      {"EntryCarriageReturnLost", "lose-byte=ML?@09:30+0", "count FAILED / start FAILED"},
      {"EntryLineFeedLost", "lose-byte=ML?@09:30+1", "count FAILED / start FAILED"},
      {"EntryNameLostItsLastCharacter", "lose-byte=ML?@PT-101.+0", "count FAILED / start FAILED"},
      {"EmptyLineLineFeedLost", "lose-byte=ML?@ASLEFT\\t15/03/2024 09:30\\r\\n+1", "count FAILED / start FAILED"},
      {"ListingCutAfterAnEntry", "cut-answer=ML?@ASFOUND\\t15/03/2024 09:30\\r\\n+0", "count FAILED / start FAILED"},
      // An entry that is still well formed names a file the instrument does not have, or lists
      // another size: its file is not read whole, and its tag is reported.
      {"EntryNameLostACharacter", "lose-byte=ML?@PROC\\t15/03/2024 09:30\\r\\nPT-1+0", "count 1 / PT-11 FAILED"},
      {"EntrySizeDigitDoubled", "double-byte=ML?@PT-101.1\\t+0", "count 1 / PT-101 FAILED"},
      {"EntrySizeDigitLost", "lose-byte=ML?@PT-101.1\\t+0", "count 1 / PT-101 FAILED"},
      // An as-left entry that lost a character of its name: the file is asked for all the
      // same, and the tag comes whole, as the instrument holds it.
      {"AsLeftEntryNameLostACharacter", "lose-byte=ML?@ASFOUND\\t15/03/2024 09:30\\r\\nPT-1+0", "count 1 / PT-101 OK"},
      // The as-found file, line by line. Bytes lost or doubled anywhere make it shorter or
      // longer than listed; a byte changed in place spoils the form of the line it is on.
      {"FileNameCharacterLost", "lose-byte=MU=PT-101.1@FILENAME\\t+3", "count 1 / PT-101 FAILED"},
      {"FileNameOfAnotherFile", "change-byte=MU=PT-101.1@FILENAME\\t+7:32", "count 1 / PT-101 FAILED"},
      {"InstrumentLineCharacterLost", "lose-byte=MU=PT-101.1@INSTRUMENT\\t+2", "count 1 / PT-101 FAILED"},
      {"DeviceSerialCharacterDoubled", "double-byte=MU=PT-101.1@DUT S/N\\t+1", "count 1 / PT-101 FAILED"},
      {"TechnicianCharacterLost", "lose-byte=MU=PT-101.1@USER ID\\t+1", "count 1 / PT-101 FAILED"},
      {"DateSlashLost", "lose-byte=MU=PT-101.1@DATE:\\t+2", "count 1 / PT-101 FAILED"},
      {"DateSlashChanged", "change-byte=MU=PT-101.1@DATE:\\t+2:2D", "count 1 / PT-101 FAILED"},
      {"TimeColonChanged", "change-byte=MU=PT-101.1@TIME:\\t+2:2E", "count 1 / PT-101 FAILED"},
      {"AmbientPointLost", "lose-byte=MU=PT-101.1@AMBIENT TEMP\\t+2", "count 1 / PT-101 FAILED"},
      {"AmbientSpaceChanged", "change-byte=MU=PT-101.1@AMBIENT TEMP\\t+4:5F", "count 1 / PT-101 FAILED"},
      {"SensorBracketLost", "lose-byte=MU=PT-101.1@PRESSURE EXT\\tEXT +0", "count 1 / PT-101 FAILED"},
      {"SensorBracketChanged", "change-byte=MU=PT-101.1@PRESSURE EXT\\tEXT +0:20", "count 1 / PT-101 FAILED"},
      {"ToleranceCharacterLost", "lose-byte=MU=PT-101.1@TOLERANCE\\t+1", "count 1 / PT-101 FAILED"},
      {"PointCountDoubled", "double-byte=MU=PT-101.1@NO. OF POINTS\\t+0", "count 1 / PT-101 FAILED"},
      {"PointCountChanged", "change-byte=MU=PT-101.1@NO. OF POINTS\\t+0:53", "count 1 / PT-101 FAILED"},
      {"RecordTypeChanged", "change-byte=MU=PT-101.1@RECORD TYPE\\t+0:4F", "count 1 / PT-101 FAILED"},
      {"HeadingTabLost", "lose-byte=MU=PT-101.1@DUT mA+0", "count 1 / PT-101 FAILED"},
      {"DashesCharacterLost", "lose-byte=MU=PT-101.1@--------+0", "count 1 / PT-101 FAILED"},
      {"ReadingPointLost", "lose-byte=MU=PT-101.1@--------\\r\\n+1", "count 1 / PT-101 FAILED"},
      {"ReadingDigitDoubled", "double-byte=MU=PT-101.1@--------\\r\\n+0", "count 1 / PT-101 FAILED"},
      {"ReadingPointChanged", "change-byte=MU=PT-101.1@--------\\r\\n+1:78", "count 1 / PT-101 FAILED"},
      {"ReadingTabChanged", "change-byte=MU=PT-101.1@--------\\r\\n+5:20", "count 1 / PT-101 FAILED"},
      {"ReadingLineFeedLost", "lose-byte=MU=PT-101.1@--------\\r\\n+17", "count 1 / PT-101 FAILED"},
      {"ResultLineCut", "cut-answer=MU=PT-101.1@RESULT+0", "count 1 / PT-101 FAILED"},
      {"LastLineFeedLost", "lose-byte=MU=PT-101.1@RESULT\\t+5", "count 1 / PT-101 FAILED"},
      // The as-left file: not received whole, the tag keeps its as-found readings; spoiled in
      // place, the file failed.
      {"AsLeftReadingPointLost", "lose-byte=MU=PT-101.2@--------\\r\\n+1", "count 1 / PT-101 COMM_ERROR"},
      {"AsLeftReadingPointChanged", "change-byte=MU=PT-101.2@--------\\r\\n+1:78", "count 1 / PT-101 FAILED"},
      {"AsLeftDateSlashChanged", "change-byte=MU=PT-101.2@DATE:\\t+2:2D", "count 1 / PT-101 FAILED"},
      {"AsLeftFileNameOfAnotherFile", "change-byte=MU=PT-101.2@FILENAME\\t+7:31", "count 1 / PT-101 FAILED"},
      {"AsLeftCut", "cut-answer=MU=PT-101.2@RESULT+0", "count 1 / PT-101 COMM_ERROR"},
      // The procedure, whose TA= line gives the ranges.
      {"RangeDigitLost", "lose-byte=MU=PT-101@TA=+0", "count 1 / PT-101 FAILED"},
      {"RangeDigitChanged", "change-byte=MU=PT-101@TA=+0:78", "count 1 / PT-101 FAILED"},
  };
  return kCases;
}

}  // namespace testsupport
