// Whether an upload delivered what the instrument listed, and that a tag which failed keeps
// no reading it cannot vouch for.
#include "host/instrument/upload_check.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

host::UploadedTag Tag(const char* name, tagFCISTATUS status) {
  host::UploadedTag tag;
  tag.status = status;
  tag.tag = name;
  host::UploadedResult result;
  result.points = {{0.0, 4.0}, {100.0, 20.0}};
  tag.as_found = result;
  tag.as_left = result;
  return tag;
}

host::UploadRun MakeRun(std::vector<host::UploadedTag> tags, bool reached_end = true) {
  host::UploadRun run;
  run.start_status = FCI_OK;
  run.finish_status = FCI_OK;
  run.reached_end = reached_end;
  run.tags = std::move(tags);
  return run;
}

// The results document of a run, without limits.
host::ResultsDocument Document(const host::UploadRun& run) {
  host::ResultsDocument document;
  document.tags = host::CheckUploadedTags(run.tags, host::TagLimitBook{});
  return document;
}

struct Case {
  const char* name;
  host::UploadRun run;
  std::optional<std::int32_t> listed;
  bool complete;
  const char* said;  // in the problems; empty when complete
};

TEST(UploadAccount, CompleteOnlyWhenTheCountMatchesTheTagsReadWhole) {
  const Case cases[] = {
      {"AllListedCameWhole", MakeRun({Tag("A", FCI_OK), Tag("B", FCI_OK)}), 2, true, ""},
      {"EmptyMemory", MakeRun({}), 0, true, ""},
      {"OnePassedOverUnseen", MakeRun({Tag("A", FCI_OK), Tag("B", FCI_OK)}), 3, false,
       "1 of the 3 results in the instrument were not delivered"},
      {"NoneCame", MakeRun({}), 3, false, "3 of the 3 results"},
      {"NotCounted", MakeRun({Tag("A", FCI_OK)}), std::nullopt, false, "could not be counted"},
      {"OneFailed", MakeRun({Tag("A", FCI_OK), Tag("B", FCI_COMM_ERROR)}), 2, false,
       "tag B was not read whole: no usable answer came from the instrument (FCI_COMM_ERROR; its as-left"},
      {"EndedEarly", MakeRun({Tag("A", FCI_OK)}, false), 1, false, "ended before"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::UploadRun run = c.run;
    const host::UploadAccount account = host::AccountFor(run, c.listed);
    EXPECT_EQ(account.complete(), c.complete);
    std::string problems;
    for (const std::string& problem : account.problems) problems += problem + "\n";
    if (c.complete) {
      EXPECT_EQ(problems, "");
    } else {
      EXPECT_NE(problems.find(c.said), std::string::npos) << problems;
    }
    const nlohmann::ordered_json document = host::UploadDocument(Document(run), account);
    EXPECT_EQ(document["schema"], 1);
    EXPECT_EQ(document["complete"], c.complete);
    EXPECT_EQ(document["tags"].size(), run.tags.size());
  }
}

// The listing names what the run does not carry: a file passed over, or handed on without a name.
TEST(UploadAccount, ResultsListedButNotDeliveredAreNamed) {
  host::UploadedTag nameless = Tag("", FCI_FAILED);
  nameless.tag.reset();
  host::UploadRun run = MakeRun({Tag("A", FCI_OK), nameless});
  host::UploadAccount account = host::AccountFor(run, 3);
  host::NameUndelivered(account, {"A", "B", "C"}, run);
  ASSERT_FALSE(account.problems.empty());
  EXPECT_EQ(account.problems.back(),
            "listed in the instrument but not delivered under their name: B, C (their results stay in the instrument)");

  host::UploadRun whole = MakeRun({Tag("A", FCI_OK)});
  host::UploadAccount complete = host::AccountFor(whole, 1);
  host::NameUndelivered(complete, {"A"}, whole);
  EXPECT_TRUE(complete.problems.empty());
}

// Ctrl-C or SIGTERM during the upload: what was not read is said to be so because the upload was
// stopped, in the problems the output, the JSON and the report all show, never blamed on the cable.
TEST(UploadAccount, ResultsNotReadAfterAStopAreSaidToBeStopped) {
  host::UploadRun run = MakeRun({Tag("A", FCI_COMM_ERROR), Tag("B", FCI_OK), Tag("C", FCI_COMM_ERROR)}, false);
  run.stopped = true;
  host::UploadAccount account = host::AccountFor(run, 5);
  host::NameUndelivered(account, {"A", "B", "C", "D", "E"}, run);
  std::string problems;
  for (const std::string& problem : account.problems) problems += problem + "\n";
  for (const char* said : {"tag A was not read whole: no usable answer came from the instrument",
                           "tag C was not read whole: the upload was stopped while it was being read",
                           "2 of the 5 results in the instrument were not read: the upload was stopped before them",
                           "listed in the instrument but not read before the upload was stopped: D, E"}) {
    EXPECT_NE(problems.find(said), std::string::npos) << said << "\n" << problems;
  }
  EXPECT_EQ(problems.find("check the cable"), std::string::npos) << problems;
  EXPECT_EQ(problems.find("ended before the driver reached"), std::string::npos) << problems;
}

TEST(UploadAccount, AFailedTagKeepsNoReadingThatMayNotHaveCome) {
  host::UploadRun run = MakeRun({Tag("A", FCI_OK), Tag("B", FCI_COMM_ERROR), Tag("C", FCI_FAILED)});
  const host::UploadAccount account = host::AccountFor(run, 3);
  EXPECT_EQ(account.whole, 1u);
  EXPECT_TRUE(run.tags[0].as_found && run.tags[0].as_left);
  // Only the as-left file fails with a communication error once the tag is handed out.
  EXPECT_TRUE(run.tags[1].as_found.has_value());
  EXPECT_FALSE(run.tags[1].as_left.has_value());
  // FCI_FAILED may end either file: neither is kept.
  EXPECT_FALSE(run.tags[2].as_found.has_value());
  EXPECT_FALSE(run.tags[2].as_left.has_value());
  const nlohmann::ordered_json document = host::UploadDocument(Document(run), account);
  EXPECT_TRUE(document["tags"][1]["as_left"].is_null());
  EXPECT_EQ(document["tags"][2]["status"], "FCI_FAILED");
  EXPECT_EQ(document["results_whole"], 1);
}

TEST(UploadAccount, ResultsWrittenBeforeAreTheSameTagWithTheSameTestTime) {
  host::UploadRun run = MakeRun({Tag("A", FCI_OK), Tag("B", FCI_OK), Tag("C", FCI_OK)});
  run.tags[0].as_found->test_date = {2024, 3, 0, 5, 14, 10, 0, 0};
  run.tags[1].as_found->test_date = {2024, 3, 0, 5, 14, 20, 0, 0};
  host::UploadRun before = run;
  before.tags[1].as_found->test_date.wMinute = 21;  // B was tested again since
  const std::string earlier = host::UploadDocumentText(Document(before), host::AccountFor(before, 3));
  // C has no test date: nothing to compare.
  EXPECT_EQ(host::AlreadyWritten(earlier, Document(run)), std::vector<std::string>{"A"});
  for (const char* other : {"", "earlier results\n", "{\"tags\": 5}", "[1, 2]"}) {
    EXPECT_TRUE(host::AlreadyWritten(other, Document(run)).empty()) << other;
  }
}

TEST(UploadAccount, ASerialNumberOtherThanTheDownloadedOneIsNamed) {
  std::vector<TagDefinition> downloaded(3);
  downloaded[0].tag = u"A";
  downloaded[0].serial = u"SN-1";
  downloaded[1].tag = u"B";
  downloaded[1].serial = u"SN-2";
  downloaded[2].tag = u"C";  // downloaded without a serial number
  std::vector<host::UploadedTag> uploaded = {Tag("A", FCI_OK), Tag("B", FCI_OK), Tag("C", FCI_OK), Tag("D", FCI_OK)};
  for (host::UploadedTag& tag : uploaded) tag.serial = "SN-1";
  EXPECT_EQ(host::SerialMismatches(downloaded, uploaded),
            std::vector<std::string>{"B: the instrument recorded serial number SN-1, the tags file has SN-2 (was the "
                                     "right device tested?)"});
  EXPECT_TRUE(host::SerialMismatches({}, uploaded).empty());
}

}  // namespace
