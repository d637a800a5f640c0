// A whole upload through ICalibratorUpload: a driver object with a session on the simulated
// instrument, whose memory holds 21 procedures run in the field (all it has room for: 64 files) (as-found and as-left
// files), on virtual time. Each iteration is StartUploading, UploadNextTag until the end, and FinishUploading, with the
// host releasing every string after each call.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "bench/bench_data.h"
#include "tests/support/scoped_hive.h"
#include "com/com_object.h"
#include "driver/calibrator_driver.h"
#include "host/instrument/upload_call.h"
#include "link/serial_port.h"
#include "platform/clock.h"
#include "platform/loop_device.h"
#include "platform/task_memory.h"
#include "sim/engine.h"

namespace {

constexpr int kTags = 21;

// One reference on a driver object with its session open on COM1, closed at the end.
class Session {
 public:
  Session() {
    void* out = nullptr;
    if (com::CreateComInstance<CCalibratorDriver>(nullptr, IID_ICalibratorInfo, &out) != S_OK) return;
    info_ = static_cast<ICalibratorInfo*>(out);
    LONG capabilities = 0;
    tagFCISTATUS status = FCI_FAILED;
    if (info_->Open(1, &session_, &capabilities, &status) != S_OK || status != FCI_OK) return;
    out = nullptr;
    if (info_->QueryInterface(IID_ICalibratorUpload, &out) != S_OK) return;
    upload_ = static_cast<ICalibratorUpload*>(out);
  }
  ~Session() {
    if (upload_ != nullptr) upload_->Release();
    if (info_ != nullptr) {
      tagFCISTATUS status = FCI_FAILED;
      info_->Close(session_, &status);
      info_->Release();
    }
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  ICalibratorUpload* upload() const { return upload_; }
  LONG id() const { return session_; }

 private:
  ICalibratorInfo* info_ = nullptr;
  ICalibratorUpload* upload_ = nullptr;
  LONG session_ = 0;
};

void BM_UploadAFullMemory(benchmark::State& state) {
  testsupport::ScopedHive hive;  // Open reads the driver settings
  platform::ScopedVirtualClock clock;
  platform::AttachLoopPeer(
      "COM1", std::make_shared<sim::Engine>(sim::InstrumentConfig{}, benchdata::InstrumentMemory(kTags, kTags, 5)));
  long peak = 0;
  std::uint64_t walked_ms = 0;  // virtual time of the uploads, without opening the session
  {
    Session session;
    if (session.upload() == nullptr) {
      state.SkipWithError("no session on the simulated instrument");
    } else {
      const long baseline = platform::OutstandingTaskAllocations();
      const std::uint64_t start = clock.now_ms();
      for (auto _ : state) {
        tagFCISTATUS status = FCI_FAILED;
        session.upload()->StartUploading(session.id(), &status);
        if (status != FCI_OK) {
          state.SkipWithError("StartUploading failed");
          break;
        }
        int tags = 0;
        for (;;) {
          host::UploadCallOut out;  // released as the host releases them
          session.upload()->UploadNextTag(session.id(), &out.location, &out.device_tag, &out.device_serial,
                                          &out.technician, &out.service_note, &out.temperature_std, &out.comm_def,
                                          &out.as_found, &out.as_left, &status);
          peak = std::max(peak, platform::OutstandingTaskAllocations() - baseline);
          if (status != FCI_OK) break;
          ++tags;
        }
        if (status != FCI_END_OF_UPLOAD || tags != kTags) {
          state.SkipWithError("the upload did not hand out every tag");
          break;
        }
        session.upload()->FinishUploading(session.id(), &status);
      }
      walked_ms = clock.now_ms() - start;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kTags));
  state.counters["peak_task_allocations"] = static_cast<double>(peak);
  // What one upload would take on the serial line with its fixed waits.
  state.counters["virtual_s"] =
      benchmark::Counter(static_cast<double>(walked_ms) / 1000.0, benchmark::Counter::kAvgIterations);
  TheSerialPort().ClosePort();
  platform::DetachAllLoopPeers();
}
BENCHMARK(BM_UploadAFullMemory)->Unit(benchmark::kMillisecond);

}  // namespace
