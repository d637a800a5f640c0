// The slot order of the three interfaces. Each method of a recording implementation returns
// its own slot number; calling every vtable entry as a plain function shows which method sits
// where, independently of how the compiler orders member function pointers.
#include <gtest/gtest.h>

#include <vector>

#include "fci/fci.h"

namespace {

// Slots 0 to 2 belong to IUnknown.
template <typename Interface>
struct RecordingUnknown : Interface {
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return 0; }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 2; }
};

struct RecordingInfo final : RecordingUnknown<ICalibratorInfo> {
  HRESULT STDMETHODCALLTYPE DriverProperties(tagFCISTATUS*) override { return 3; }
  HRESULT STDMETHODCALLTYPE Open(std::int32_t, LONG*, LONG*, tagFCISTATUS*) override { return 4; }
  HRESULT STDMETHODCALLTYPE Close(LONG, tagFCISTATUS*) override { return 5; }
  HRESULT STDMETHODCALLTYPE Properties(LONG, tagFCISTATUS*) override { return 6; }
  HRESULT STDMETHODCALLTYPE GetId(LONG, LPWSTR*, LPWSTR*, LPWSTR*, tagFCISTATUS*) override { return 7; }
  HRESULT STDMETHODCALLTYPE GetCalDates(LONG, SYSTEMTIME*, SYSTEMTIME*, tagFCISTATUS*) override { return 8; }
  HRESULT STDMETHODCALLTYPE SetDateAndTime(LONG, tagFCISTATUS*) override { return 9; }
  HRESULT STDMETHODCALLTYPE SetTempStandard(LONG, std::int32_t, tagFCISTATUS*) override { return 10; }
  HRESULT STDMETHODCALLTYPE GetTestResultsCount(LONG, std::int32_t*, tagFCISTATUS*) override { return 11; }
  HRESULT STDMETHODCALLTYPE ClearMemory(LONG, tagFCISTATUS*) override { return 12; }
  HRESULT STDMETHODCALLTYPE ValidateTag(tagFCICOMMDEF*, tagFCIDEVIN*, tagFCIDEVOUT*, tagFCIDEVRELATION*, tagFCITEST*,
                                        tagFCISTATUS*) override {
    return 13;
  }
};

struct RecordingDownload final : RecordingUnknown<ICalibratorDownload> {
  HRESULT STDMETHODCALLTYPE StartDownloading(LONG, LPWSTR, tagFCISTATUS*) override { return 3; }
  HRESULT STDMETHODCALLTYPE DownloadTag(LONG, LPWSTR, LPWSTR, tagFCICOMMDEF*, tagFCIDEVIN*, tagFCIDEVOUT*,
                                        tagFCIDEVRELATION*, tagFCITEST*, LPWSTR, LPWSTR, LPWSTR*,
                                        tagFCISTATUS*) override {
    return 4;
  }
  HRESULT STDMETHODCALLTYPE FinishDownloading(LONG, tagFCISTATUS*) override { return 5; }
  HRESULT STDMETHODCALLTYPE AbortDownload(LONG, tagFCISTATUS*) override { return 6; }
};

struct RecordingUpload final : RecordingUnknown<ICalibratorUpload> {
  HRESULT STDMETHODCALLTYPE StartUploading(LONG, tagFCISTATUS*) override { return 3; }
  HRESULT STDMETHODCALLTYPE UploadNextTag(LONG, LPWSTR*, LPWSTR*, LPWSTR*, LPWSTR*, LPWSTR*, std::int32_t*,
                                          tagFCICOMMDEF*, tagFCIRESULT*, tagFCIRESULT*, tagFCISTATUS*) override {
    return 4;
  }
  HRESULT STDMETHODCALLTYPE FinishUploading(LONG, tagFCISTATUS*) override { return 5; }
  HRESULT STDMETHODCALLTYPE AbortUpload(LONG, tagFCISTATUS*) override { return 6; }
};

// What each vtable entry answers when called with the object alone. The recording methods
// ignore their parameters, so the call is sound whatever the entry's signature.
std::vector<HRESULT> SlotAnswers(IUnknown* object, std::size_t slots) {
  using Slot = HRESULT (*)(IUnknown*);
  void* const* vtable = *reinterpret_cast<void* const* const*>(object);
  std::vector<HRESULT> answers;
  for (std::size_t i = 0; i < slots; ++i) answers.push_back(reinterpret_cast<Slot>(vtable[i])(object));
  return answers;
}

std::vector<HRESULT> Counting(HRESULT count) {
  std::vector<HRESULT> slots;
  for (HRESULT i = 0; i < count; ++i) slots.push_back(i);
  return slots;
}

TEST(FciInterfaces, MethodsOccupyTheirSlots) {
  RecordingInfo info;
  RecordingDownload download;
  RecordingUpload upload;
  EXPECT_EQ(SlotAnswers(static_cast<ICalibratorInfo*>(&info), 14), Counting(14));
  EXPECT_EQ(SlotAnswers(static_cast<ICalibratorDownload*>(&download), 7), Counting(7));
  EXPECT_EQ(SlotAnswers(static_cast<ICalibratorUpload*>(&upload), 7), Counting(7));
}

// The vtable is the slot list and nothing else: no destructor entries, no hidden state.
TEST(FciInterfaces, InterfacesAreOneVtablePointer) {
  EXPECT_EQ(sizeof(ICalibratorInfo), sizeof(void*));
  EXPECT_EQ(sizeof(ICalibratorDownload), sizeof(void*));
  EXPECT_EQ(sizeof(ICalibratorUpload), sizeof(void*));
}

}  // namespace
