// Whether fci upload --clear-after may erase the instrument's memory: only when the upload was
// complete, its files were written, it was not stopped, and the memory, listed again just
// before the erase, holds nothing but files the upload read whole. Which files the upload read
// whole, and how the listing is read from what came back on the line.
#include "host/instrument/erase_check.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/instrument/line_watch.h"

namespace {

host::UploadedTag Tag(const char* location, tagFCISTATUS status, bool as_left) {
  host::UploadedTag tag;
  tag.status = status;
  tag.location = tag.tag = location;
  tag.as_found.emplace();
  if (as_left) tag.as_left.emplace();
  return tag;
}

TEST(EraseCheck, TheFilesOfEachTagReadWhole) {
  const std::vector<host::UploadedTag> tags = {Tag("PT-101", FCI_OK, true), Tag("FT-201", FCI_OK, false),
                                               Tag("PG-301", FCI_COMM_ERROR, true)};
  EXPECT_EQ(host::FilesUploadedWhole(tags),
            (std::vector<std::string>{"PT-101", "PT-101.1", "PT-101.2", "FT-201", "FT-201.1"}));
}

TEST(EraseCheck, ErasesOnlyWhenNothingWouldBeLost) {
  const std::vector<std::string> whole = {"PT-101", "PT-101.1", "PT-101.2", "FT-201", "FT-201.1"};
  struct Case {
    const char* name;
    bool complete, written, stopped;
    std::optional<std::vector<std::string>> listed_again;
    bool erase;
    const char* why_not;            // in the reason; empty when erased
    std::vector<std::string> lost;  // the files named as those that would be lost
  } cases[] = {
      {"EverythingUploaded", true, true, false, whole, true, "", {}},
      {"EmptyAlready", true, true, false, std::vector<std::string>{}, true, "", {}},
      {"Incomplete", false, true, false, whole, false, "not every result was read whole", {}},
      {"NotWritten", true, false, false, whole, false, "the files were not written", {}},
      // Stopped says so first: the rest follows from it.
      {"Stopped", false, true, true, whole, false, "the upload was stopped", {}},
      {"NotListedAgain", true, true, false, std::nullopt, false, "could not be listed again", {}},
      {"DataAndAsLeftAlone",
       true,
       true,
       false,
       std::vector<std::string>{"PT-101", "PT-101.1", "LOG.DAT", "PT-101.2", "OLD-9.2", "FT-201", "FT-201.1"},
       false,
       "would be lost",
       {"LOG.DAT (a file that is not a result)", "OLD-9.2 (an as-left result without its as-found)"}},
      // Read between the count and the erase: a result the upload never saw.
      {"AResultThatCameLater",
       true,
       true,
       false,
       std::vector<std::string>{"PT-101", "PT-101.1", "PT-101.2", "FT-201", "FT-201.1", "FT-201.2", "TT-5", "TT-5.1"},
       false,
       "would be lost",
       {"FT-201.2 (an as-left result)", "TT-5 (a procedure)", "TT-5.1 (an as-found result)"}},
      {"AProcedureNotRunYet",
       true,
       true,
       false,
       std::vector<std::string>{"PT-101", "PT-101.1", "FT-201", "FT-201.1", "PG-301"},
       false,
       "would be lost",
       {"PG-301 (a procedure)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::EraseGrounds grounds;
    grounds.upload_complete = c.complete;
    grounds.files_written = c.written;
    grounds.stopped = c.stopped;
    grounds.listed_again = c.listed_again;
    grounds.uploaded_whole = whole;
    const host::EraseDecision decision = host::DecideErase(grounds);
    EXPECT_EQ(decision.erase, c.erase);
    if (c.erase) {
      EXPECT_EQ(decision.why_not, "");
    } else {
      EXPECT_NE(decision.why_not.find(c.why_not), std::string::npos) << decision.why_not;
    }
    EXPECT_EQ(decision.would_be_lost, c.lost);
    for (const std::string& file : c.lost) EXPECT_NE(decision.why_not.find(file), std::string::npos);
  }
  // Results not in the records: nothing is erased, whatever else holds.
  host::EraseGrounds unrecorded;
  unrecorded.upload_complete = true;
  unrecorded.files_written = true;
  unrecorded.results_recorded = false;
  unrecorded.listed_again = whole;
  unrecorded.uploaded_whole = whole;
  const host::EraseDecision decision = host::DecideErase(unrecorded);
  EXPECT_FALSE(decision.erase);
  EXPECT_EQ(decision.why_not, "the results were not recorded");
}

host::LineWatch Heard(const std::string& bytes) {
  host::LineWatch watch;
  watch.Received(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()));
  return watch;
}

TEST(LineWatch, AListingIsTakenOnlyWhole) {
  const std::string entries = "PT-101\t512\tPROC\t12/03/2024 10:15\r\nPT-101.1\t900\tASFOUND\t12/03/2024 10:20\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::vector<std::string>> files;
  } cases[] = {
      {"Whole", "ML=2\r\n" + entries + "\r\n", std::vector<std::string>{"PT-101", "PT-101.1"}},
      {"Empty", "ML=0\r\n\r\n", std::vector<std::string>{}},
      {"AfterOtherReplies", "RE=0\r\nML=2\r\n" + entries + "\r\n", std::vector<std::string>{"PT-101", "PT-101.1"}},
      {"WithoutItsEmptyLine", "ML=2\r\n" + entries, std::nullopt},
      {"ALineLost", "ML=3\r\n" + entries + "\r\n", std::nullopt},
      {"ALineTooMany", "ML=1\r\n" + entries + "\r\n", std::nullopt},
      {"AnEntryWithoutItsColumns", "ML=2\r\nPT-101\r\nPT-101.1\t900\tASFOUND\t12/03/2024 10:20\r\n\r\n", std::nullopt},
      {"NoListing", "RE=0\r\n", std::nullopt},
      {"CountNotANumber", "ML=x\r\n" + entries + "\r\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Heard(c.bytes).ListedFiles(), c.files);
  }
  // A listing longer than the watch keeps cannot be checked name by name.
  std::string many = "ML=2000\r\n";
  for (int i = 0; i < 2000; ++i) many += "P" + std::to_string(i) + "\t1\tPROC\t12/03/2024 10:15\r\n";
  EXPECT_EQ(Heard(many + "\r\n").ListedFiles(), std::nullopt);
}

}  // namespace
