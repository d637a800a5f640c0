// ICalibratorUpload on the driver object: the walk through the interface, its argument and
// session checks, and where a directory read starts it again.
#include <gtest/gtest.h>

#include <climits>

#include "tests/support/upload_ops_fixture.h"

namespace uploadopstest {
namespace {

// A.1 with A.2, then B.1 without an as-left file.
Files TwoTags() {
  Files files;
  // A ResultText left at its defaults describes a sound test with two points, so each test sets
  // only the fields it is about.
  ResultText a_found;
  a_found.serial = "SN-A";
  ResultText a_left;
  a_left.date = "26/12/2003";
  // Each row holds the output first and the input second: the middle one comes back as adInput[1]
  // == 50.0. Three rows also tell this result from the as-found one with its two.
  a_left.rows = {{"4.010", "0.000"}, {"12.000", "50.000"}, {"19.990", "100.000"}};
  AddTest(files, "A", a_found, &a_left);
  ResultText b_found;
  // An empty user name is what makes the technician come back as a null pointer in the walk below.
  b_found.user = "";
  AddTest(files, "B", b_found);
  return files;
}

TEST_F(UploadOpsTest, WalksTheMemoryTagByTagUntilTheEnd) {
  OpenWith(TwoTags());
  {
    // Nothing has read the directory yet: the link's list is empty.
    CallOut before;
    // A walk that was never started looks the same to the host as one that is over; it is not
    // reported as a failure.
    EXPECT_EQ(Next(before), FCI_END_OF_UPLOAD);
  }
  ASSERT_EQ(Start(session_), FCI_OK);

  CallOut a;
  ASSERT_EQ(Next(a), FCI_OK);
  EXPECT_EQ(Narrow(a.location), "A");
  EXPECT_EQ(Narrow(a.device_tag), "A");
  // This compares pointers, not text. The two strings read the same but must be separate blocks,
  // or a host releasing both would release one block twice.
  EXPECT_NE(a.location, a.device_tag);
  EXPECT_EQ(Narrow(a.device_serial), "SN-A");
  EXPECT_EQ(Narrow(a.technician), "J.SMITH");
  EXPECT_EQ(a.service_note, nullptr);
  EXPECT_EQ(a.temperature_std, 2);
  EXPECT_EQ(a.comm_def.CommType, FCI_COMMTYPE_NONE);
  ASSERT_EQ(a.as_found.ResultType, FCI_TYPE_PROPORTIONAL);
  ASSERT_EQ(a.as_left.ResultType, FCI_TYPE_PROPORTIONAL);
  EXPECT_EQ(a.as_found.Results.nNumberOfTestPoints, 2);
  EXPECT_EQ(a.as_found.Results.adOutput[1], 20.0);
  EXPECT_EQ(a.as_found.Results.dOutputUpperRangeValue, 20.0);
  EXPECT_EQ(a.as_left.Results.nNumberOfTestPoints, 3);
  EXPECT_EQ(a.as_left.Results.adInput[1], 50.0);
  EXPECT_EQ(a.as_left.Results.TestDate.wDay, 26);
  EXPECT_EQ(Narrow(a.as_left.Results.szwAuxEquipSerialNum), "AB1234");

  CallOut b;
  ASSERT_EQ(Next(b), FCI_OK);
  EXPECT_EQ(Narrow(b.device_tag), "B");
  EXPECT_EQ(b.technician, nullptr);
  // A tag without an as-left file still succeeds. Its as-left result has no test points, yet the
  // units are filled in, so the number of points is what tells a host that there is nothing there.
  EXPECT_EQ(b.as_left.Results.nNumberOfTestPoints, 0);
  EXPECT_EQ(b.as_left.Results.nInputRangeUnits, 6);

  CallOut end;
  EXPECT_EQ(Next(end), FCI_END_OF_UPLOAD);
  // At the end the strings are set to null, while the temperature standard keeps the -7 it held
  // before the call.
  EXPECT_EQ(end.location, nullptr);
  EXPECT_EQ(end.service_note, nullptr);
  EXPECT_EQ(end.temperature_std, -7);

  tagFCISTATUS status = FCI_FAILED;
  EXPECT_EQ(upload_->FinishUploading(session_, &status), S_OK);
  EXPECT_EQ(status, FCI_OK);
}

TEST_F(UploadOpsTest, AnInstrumentWithoutResultsHasNothingToUpload) {
  // A procedure alone is not a result, so the memory counts as empty although it holds a file.
  OpenWith({{"A", ProcedureText("A")}});
  EXPECT_EQ(Start(session_), FCI_MEM_EMPTY);
  // Status 30 is FCI_END_OF_UPLOAD, so a walk after the refused start ends at once.
  EXPECT_EQ(NextTag(), "status 30");
}

TEST_F(UploadOpsTest, FilesThatFailAreReleasedAndTheWalkGoesOn) {
  Files files;
  AddTest(files, "A", ResultText{}, nullptr, /*with_procedure=*/false);  // passed over
  AddTest(files, "B", ResultText{});
  ResultText negative;
  negative.record_type = -1;
  AddTest(files, "C", negative);  // reaches the host with its strings
  OpenWith(files);
  ASSERT_EQ(Start(session_), FCI_OK);
  EXPECT_EQ(NextTag(), "B");
  CallOut c;
  // A failed tag is still taken from the list: the next call moves past it, so a host can carry on
  // after FCI_FAILED. Its strings are delivered all the same and are the host's to release.
  EXPECT_EQ(Next(c), FCI_FAILED);
  EXPECT_EQ(Narrow(c.location), "C");
  EXPECT_EQ(Narrow(c.device_serial), "SN-1");
  EXPECT_EQ(NextTag(), "status 30");
}

// Each of the nine out-parameters missing in turn: the call fails and writes nothing.
class NullOutParameterTest : public UploadOpsTest, public ::testing::WithParamInterface<int> {};

TEST_P(NullOutParameterTest, FailsWithoutWritingOrTakingAnything) {
  OpenWith(TwoTags());
  ASSERT_EQ(Start(session_), FCI_OK);
  CallOut out;
  // The index picks the one pointer to leave out, 0 for the location up to 8 for the as-left
  // result. The status pointer is always given, as without it the failure could not be seen.
  const int missing = GetParam();
  auto status = static_cast<tagFCISTATUS>(-1);
  upload_->UploadNextTag(session_, missing == 0 ? nullptr : &out.location, missing == 1 ? nullptr : &out.device_tag,
                         missing == 2 ? nullptr : &out.device_serial, missing == 3 ? nullptr : &out.technician,
                         missing == 4 ? nullptr : &out.service_note, missing == 5 ? nullptr : &out.temperature_std,
                         missing == 6 ? nullptr : &out.comm_def, missing == 7 ? nullptr : &out.as_found,
                         missing == 8 ? nullptr : &out.as_left, &status);
  EXPECT_EQ(status, FCI_FAILED);
  for (LPWSTR text : {out.location, out.device_tag, out.device_serial, out.technician, out.service_note}) {
    EXPECT_EQ(text, kUntouched);
  }
  EXPECT_EQ(out.temperature_std, -7);
  // HART and the 0x5A5A5A5A below are values that were in the structures before the call, so
  // finding them again shows that nothing was cleared either.
  EXPECT_EQ(out.comm_def.CommType, FCI_COMMTYPE_HART);
  EXPECT_EQ(out.as_found.ResultType, static_cast<tagFCITESTTTYPE>(0x5A5A5A5A));
  EXPECT_EQ(NextTag(), "A");  // nothing was taken
}

// The end of Range is not included, so this runs 0 to 8.
INSTANTIATE_TEST_SUITE_P(EachOutParameter, NullOutParameterTest, ::testing::Range(0, 9));

TEST_F(UploadOpsTest, WithoutAStatusPointerNothingHappens) {
  OpenWith(TwoTags());
  // S_OK says nothing about success here; the walk at the end of the test shows that this start
  // had no effect.
  EXPECT_EQ(upload_->StartUploading(session_, nullptr), S_OK);
  CallOut out;
  EXPECT_EQ(upload_->UploadNextTag(session_, &out.location, &out.device_tag, &out.device_serial, &out.technician,
                                   &out.service_note, &out.temperature_std, &out.comm_def, &out.as_found, &out.as_left,
                                   nullptr),
            S_OK);
  EXPECT_EQ(out.location, kUntouched);
  EXPECT_EQ(out.comm_def.CommType, FCI_COMMTYPE_HART);
  EXPECT_EQ(upload_->FinishUploading(session_, nullptr), S_OK);
  EXPECT_EQ(upload_->AbortUpload(session_, nullptr), S_OK);
  // The start without a status read no directory.
  EXPECT_EQ(NextTag(), "status 30");
}

TEST_F(UploadOpsTest, AnotherSessionIdIsRefusedAndChangesNothing) {
  OpenWith(TwoTags());
  const LONG other = session_ + 1;
  EXPECT_EQ(Start(other), FCI_WRONG_SESSION);
  EXPECT_EQ(NextTag(), "status 30");  // the refused start read no directory
  ASSERT_EQ(Start(session_), FCI_OK);

  CallOut out;
  // The refusal comes after part of the output has been reset: the strings become null and the
  // communication type NONE, while the temperature standard and the results stay as they were. A
  // missing pointer, in contrast, is refused before anything is written.
  EXPECT_EQ(Next(out, other), FCI_WRONG_SESSION);
  for (LPWSTR text : {out.location, out.device_tag, out.device_serial, out.technician, out.service_note}) {
    EXPECT_EQ(text, nullptr);
  }
  EXPECT_EQ(out.comm_def.CommType, FCI_COMMTYPE_NONE);
  EXPECT_EQ(out.temperature_std, -7);
  EXPECT_EQ(out.as_found.ResultType, static_cast<tagFCITESTTTYPE>(0x5A5A5A5A));

  // Both methods take the same arguments, so a pointer to member covers them with one set of
  // checks.
  for (auto method : {&ICalibratorUpload::FinishUploading, &ICalibratorUpload::AbortUpload}) {
    tagFCISTATUS status = FCI_OK;
    EXPECT_EQ((upload_->*method)(other, &status), S_OK);
    EXPECT_EQ(status, FCI_WRONG_SESSION);
  }
  // None of the refused calls moved the walk on, so it still begins with the first tag.
  EXPECT_EQ(NextTag(), "A");
}

// The position belongs to the directory list, not to the upload: reading the directory, by a count
// or a start, goes back to A, while finishing or aborting leaves the position alone and B follows.
TEST_F(UploadOpsTest, ADirectoryReadStartsAgainAndEndingAnUploadDoesNot) {
  OpenWith(TwoTags());
  ASSERT_EQ(Start(session_), FCI_OK);
  EXPECT_EQ(NextTag(), "A");
  std::int32_t count = 0;
  tagFCISTATUS status = FCI_FAILED;
  driver_->get()->GetTestResultsCount(session_, &count, &status);
  ASSERT_EQ(status, FCI_OK);
  // Two, although there are three result files: the as-left file of A does not count separately.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(NextTag(), "A");

  for (auto method : {&ICalibratorUpload::FinishUploading, &ICalibratorUpload::AbortUpload}) {
    status = FCI_FAILED;
    EXPECT_EQ((upload_->*method)(session_, &status), S_OK);
    EXPECT_EQ(status, FCI_OK);
  }
  EXPECT_EQ(NextTag(), "B");
  ASSERT_EQ(Start(session_), FCI_OK);
  EXPECT_EQ(NextTag(), "A");
}

}  // namespace
}  // namespace uploadopstest
