// The driver's operations timed from outside, in both pacings, against what the protocol and
// the line allow. Writes a Markdown table for bench/RESULTS.md (bench/run_results.sh runs it).
//
// Four runs of the same job (a full cycle of 1, 10 and 21 tags: Open, GetId, StartDownloading,
// DownloadTag for each tag, FinishDownloading, the technician's field run, StartUploading,
// UploadNextTag to the end, FinishUploading, Close):
//   - on the virtual clock against the in-process simulator that answers at once: the time is
//     the sum of the fixed waits, since nothing else takes time there;
//   - the same run's line traffic: bytes each way at 9600 baud plus the instrument's reaction
//     times, the physical limit no driver can go below;
//   - on the real clock against hvcsim on a pty at the line rate, with the fixed waits and
//     paced by the replies.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "tests/support/scoped_hive.h"
#include "com/com_object.h"
#include "driver/calibrator_driver.h"
#include "settings/driver_settings.h"
#include "host/instrument/upload_call.h"
#include "link/serial_port.h"
#include "platform/clock.h"
#include "platform/loop_device.h"
#include "platform/process.h"
#include "sim/directory_store.h"
#include "sim/engine.h"
#include "sim/field_run.h"

namespace {

constexpr int kCycleSizes[] = {1, 10, 21};  // 21: all a memory holds with both results
constexpr int kLargestCycle = 21;
constexpr double kByteMs = 10.0 * 1000.0 / 9600.0;  // start, 8 data and stop bits at 9600 baud

// The operations the table shows one row each, in this order; the cycles follow.
const char* const kOperations[] = {"Open", "GetId", "DownloadTag", "StartUploading", "UploadNextTag", "Close"};

// Milliseconds that every call of each operation took, and the cycles' totals.
struct Timings {
  std::map<std::string, std::vector<double>> calls;
  std::map<int, double> cycles;

  double Mean(const std::string& operation) const {
    const auto found = calls.find(operation);
    if (found == calls.end() || found->second.empty()) return 0.0;
    double sum = 0.0;
    for (double ms : found->second) sum += ms;
    return sum / static_cast<double>(found->second.size());
  }
};

// Something that counts milliseconds: a clock, or the line's traffic turned into time.
struct Meter {
  std::function<double()> read;
  Timings* into;
};

// Times every call of a cycle with each meter, and files it under the operation's name.
class Recorder {
 public:
  explicit Recorder(std::vector<Meter> meters) : meters_(std::move(meters)), cycle_ms_(meters_.size()) {}

  template <typename Call>
  tagFCISTATUS Time(const std::string& operation, Call&& call) {
    std::vector<double> start;
    for (const Meter& meter : meters_) start.push_back(meter.read());
    const tagFCISTATUS status = call();
    for (std::size_t i = 0; i < meters_.size(); ++i) {
      const double ms = meters_[i].read() - start[i];
      meters_[i].into->calls[operation].push_back(ms);
      cycle_ms_[i] += ms;
    }
    return status;
  }
  void StartCycle() { std::fill(cycle_ms_.begin(), cycle_ms_.end(), 0.0); }
  void EndCycle(int tags) {
    for (std::size_t i = 0; i < meters_.size(); ++i) meters_[i].into->cycles[tags] = cycle_ms_[i];
  }

 private:
  std::vector<Meter> meters_;
  std::vector<double> cycle_ms_;
};

void Expect(tagFCISTATUS status, tagFCISTATUS expected, const std::string& what) {
  if (status != expected) {
    throw std::runtime_error(what + " gave status " + std::to_string(status) + ", not " + std::to_string(expected));
  }
}

template <typename Interface>
Interface* QueryInterfaceOf(ICalibratorInfo* info, REFIID iid) {
  void* out = nullptr;
  if (info->QueryInterface(iid, &out) != S_OK || out == nullptr) throw std::runtime_error("no interface");
  return static_cast<Interface*>(out);
}

// One cycle of `tags` tags through a fresh driver object on COM1. `field_run` plays the
// technician (not timed). Throws when any call gives another status than a sound run gives.
void RunCycle(int tags, Recorder& recorder, const std::function<void()>& field_run) {
  void* out = nullptr;
  if (com::CreateComInstance<CCalibratorDriver>(nullptr, IID_ICalibratorInfo, &out) != S_OK) {
    throw std::runtime_error("no driver object");
  }
  auto* info = static_cast<ICalibratorInfo*>(out);
  auto* download = QueryInterfaceOf<ICalibratorDownload>(info, IID_ICalibratorDownload);
  auto* upload = QueryInterfaceOf<ICalibratorUpload>(info, IID_ICalibratorUpload);
  struct Release {
    IUnknown* objects[3];
    ~Release() {
      for (IUnknown* object : objects) object->Release();
    }
  } release{{upload, download, info}};

  recorder.StartCycle();
  LONG session = 0;
  LONG capabilities = 0;
  tagFCISTATUS status = FCI_FAILED;
  Expect(recorder.Time("Open",
                       [&] {
                         info->Open(1, &session, &capabilities, &status);
                         return status;
                       }),
         FCI_OK, "Open");
  Expect(recorder.Time("GetId",
                       [&] {
                         LPWSTR manufacturer = nullptr, model = nullptr, serial = nullptr;
                         info->GetId(session, &manufacturer, &model, &serial, &status);
                         for (LPWSTR text : {manufacturer, model, serial}) CoTaskMemFree(text);
                         return status;
                       }),
         FCI_OK, "GetId");
  recorder.Time("StartDownloading", [&] {
    download->StartDownloading(session, nullptr, &status);
    return status;
  });
  for (int i = 0; i < tags; ++i) {
    TagFixture tag = benchdata::PressureTransmitterTag(5);
    tag.tag = benchdata::TagName(i);
    Expect(recorder.Time("DownloadTag",
                         [&] {
                           LPWSTR location = nullptr;
                           download->DownloadTag(session, tag.tag.data(), tag.serial.data(), &tag.comm, &tag.in,
                                                 &tag.out, &tag.relation, &tag.test, tag.setup.data(), nullptr,
                                                 &location, &status);
                           CoTaskMemFree(location);
                           return status;
                         }),
           FCI_OK, "DownloadTag " + std::to_string(i + 1));
  }
  recorder.Time("FinishDownloading", [&] {
    download->FinishDownloading(session, &status);
    return status;
  });
  field_run();
  Expect(recorder.Time("StartUploading",
                       [&] {
                         upload->StartUploading(session, &status);
                         return status;
                       }),
         FCI_OK, "StartUploading");
  for (int i = 0; i <= tags; ++i) {
    const bool last = i == tags;
    Expect(recorder.Time(last ? "UploadNextTag at the end" : "UploadNextTag",
                         [&] {
                           host::UploadCallOut call;  // released as the host releases them
                           upload->UploadNextTag(session, &call.location, &call.device_tag, &call.device_serial,
                                                 &call.technician, &call.service_note, &call.temperature_std,
                                                 &call.comm_def, &call.as_found, &call.as_left, &status);
                           return status;
                         }),
           last ? FCI_END_OF_UPLOAD : FCI_OK, "UploadNextTag " + std::to_string(i + 1));
  }
  recorder.Time("FinishUploading", [&] {
    upload->FinishUploading(session, &status);
    return status;
  });
  Expect(recorder.Time("Close", [&] { return info->Close(session, &status) == S_OK ? status : FCI_FAILED; }), FCI_OK,
         "Close");
  recorder.EndCycle(tags);
}

void StorePacing(bool reply_driven) {
  DriverSettings record{};
  record.ReplyDriven = reply_driven ? 1 : 0;
  SaveSettings(CLSID_Varek740, OptInSettingsTable, OptInSettingsTableRows, &record);
}

// The fixed mode on the virtual clock against an instrument that answers at once: the waits.
// The same run's traffic gives the physical limit of each call. The calls of each operation
// are those of the largest cycle.
void MeasureWaitsAndLimits(Timings& waits, Timings& limits) {
  StorePacing(false);
  platform::ScopedVirtualClock clock;
  for (int tags : kCycleSizes) {
    sim::InstrumentConfig config;
    config.pacing = false;
    auto store = std::make_shared<sim::InMemoryStore>();
    auto engine = std::make_shared<sim::Engine>(config, store);
    TheSerialPort().ClosePort();
    platform::AttachLoopPeer("COM1", engine);
    Timings cycle_waits;
    Timings cycle_limits;
    Recorder recorder({{[] { return static_cast<double>(platform::now_ms()); }, &cycle_waits},
                       {[engine] {
                          const sim::Engine::Traffic traffic = engine->traffic();
                          return static_cast<double>(traffic.bytes_in + traffic.bytes_out) * kByteMs +
                                 static_cast<double>(traffic.reaction_ms);
                        },
                        &cycle_limits}});
    RunCycle(tags, recorder, [&] { sim::RunField(*store, {}); });
    TheSerialPort().ClosePort();
    platform::DetachAllLoopPeers();
    for (auto [into, from] : {std::pair{&waits, &cycle_waits}, std::pair{&limits, &cycle_limits}}) {
      if (tags == kLargestCycle) into->calls = from->calls;
      into->cycles[tags] = from->cycles[tags];
    }
  }
}

struct RealRun {
  Timings timings;
  double wall_ms = 0.0;
  double cpu_ms = 0.0;
};

double SteadyMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// hvcsim on a pty at the line rate, its memory in `memory`, reached as COM1; the driver in
// this process on the real clock, paced as `reply_driven` says.
RealRun MeasureOnThePty(const std::string& hvcsim, const std::filesystem::path& work, bool reply_driven) {
  StorePacing(reply_driven);
  const std::filesystem::path memory = work / (reply_driven ? "memory-replies" : "memory-fixed");
  const std::string link = (work / (reply_driven ? "tty-replies" : "tty-fixed")).string();
  std::string error;
  auto simulator = platform::ChildProcess::Start(hvcsim, {"--link", link, "--memory", memory.string()}, error);
  if (!simulator) throw std::runtime_error("cannot start " + hvcsim + ": " + error);
  std::string line;
  if (!simulator->ReadLine(line, 15000) || line != "ready " + link) {
    throw std::runtime_error("hvcsim did not get ready: " + line);
  }
  if (!platform::SetEnvironment("FCI_COM1", link)) throw std::runtime_error("cannot map COM1");
  sim::DirectoryStore store(memory);
  if (!store.ok()) throw std::runtime_error("cannot use " + memory.string());

  RealRun run;
  const double wall_start = SteadyMs();
  const std::clock_t cpu_start = std::clock();
  for (int tags : kCycleSizes) {
    store.EraseAll();
    Timings cycle;
    Recorder cycle_recorder({{SteadyMs, &cycle}});
    RunCycle(tags, cycle_recorder, [&] { sim::RunField(store, {}); });
    TheSerialPort().ClosePort();
    if (tags == kLargestCycle) run.timings.calls = cycle.calls;
    run.timings.cycles[tags] = cycle.cycles[tags];
  }
  run.cpu_ms = 1000.0 * static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
  run.wall_ms = SteadyMs() - wall_start;
  simulator->Stop();
  return run;
}

// The peak resident memory of this process, from the kernel's status file.
std::string PeakResident() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) {
      std::istringstream fields(line.substr(6));
      double kib = 0;
      fields >> kib;
      std::ostringstream text;
      text << std::fixed << std::setprecision(1) << kib / 1024.0 << " MiB";
      return text.str();
    }
  }
  return "not known (no /proc/self/status)";
}

std::string Seconds(double ms) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(ms < 10000 ? 3 : 1) << ms / 1000.0 << " s";
  return text.str();
}

std::string Ratio(double a, double b) {
  if (b <= 0.0) return "-";
  std::ostringstream text;
  text << std::fixed << std::setprecision(a / b < 10 ? 3 : 1) << a / b;
  return text.str();
}

void Row(std::ostream& out, const std::string& name, double fixed, double waits, double replies, double limit) {
  out << "| " << name << " | " << Seconds(fixed) << " | " << Seconds(waits) << " | " << Ratio(fixed, waits) << " | "
      << Seconds(replies) << " | " << Seconds(limit) << " | " << Ratio(replies, limit) << " | " << Ratio(fixed, replies)
      << " |\n";
}

void WriteTable(std::ostream& out, const Timings& waits, const Timings& limits, const RealRun& fixed,
                const RealRun& replies) {
  out << "| Operation | fixed waits: real | sum of the waits | ratio | reply-driven: real | physical limit | ratio "
         "| speed-up |\n";
  out << "|---|---:|---:|---:|---:|---:|---:|---:|\n";
  for (const std::string operation : kOperations) {
    std::ostringstream name;
    name << '`' << operation << '`';
    if (operation == "DownloadTag" || operation == "UploadNextTag") name << " (mean of " << kLargestCycle << ")";
    Row(out, name.str(), fixed.timings.Mean(operation), waits.Mean(operation), replies.timings.Mean(operation),
        limits.Mean(operation));
  }
  for (int tags : kCycleSizes) {
    std::ostringstream name;
    name << "full cycle, " << tags << (tags == 1 ? " tag" : " tags");
    Row(out, name.str(), fixed.timings.cycles.at(tags), waits.cycles.at(tags), replies.timings.cycles.at(tags),
        limits.cycles.at(tags));
  }
  out << "\n";
  for (const auto& [name, run] : {std::pair{"fixed waits", &fixed}, std::pair{"reply-driven", &replies}}) {
    out << "- CPU time, " << name << ": " << Seconds(run->cpu_ms) << " in " << Seconds(run->wall_ms)
        << " of wall time (" << std::fixed << std::setprecision(2) << 100.0 * run->cpu_ms / std::max(run->wall_ms, 1.0)
        << " %)\n";
  }
  out << "- Peak resident memory of the measuring process (driver, both runs): " << PeakResident() << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: measure_pacing HVCSIM WORK_DIR\n"
                 "Runs the driver's cycles in both pacings against HVCSIM and prints the Markdown table.\n";
    return 2;
  }
  try {
    const std::filesystem::path work = argv[2];
    std::filesystem::create_directories(work);
    testsupport::ScopedHive hive;
    Timings waits;
    Timings limits;
    MeasureWaitsAndLimits(waits, limits);
    const RealRun replies = MeasureOnThePty(argv[1], work, true);
    const RealRun fixed = MeasureOnThePty(argv[1], work, false);
    WriteTable(std::cout, waits, limits, fixed, replies);
  } catch (const std::exception& failure) {
    std::cerr << "measure_pacing: " << failure.what() << "\n";
    return 1;
  }
  return 0;
}
