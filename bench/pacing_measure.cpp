// The driver's calls timed on the virtual clock against the in-process simulator: what the
// protocol's waits and the line allow, for bench/RESULTS.md (bench/run_results.sh runs it).
// No real time passes, so the figures are exact and the same on every machine.
//
// One cycle of 21 tags (Open, GetId, StartDownloading, DownloadTag for each tag,
// FinishDownloading, the technician's field run, GetTestResultsCount, StartUploading,
// UploadNextTag to the end, FinishUploading, Close), run three times:
//   - with the fixed waits against an instrument that answers at once: each call's time is
//     the sum of its fixed waits, since nothing else takes time there;
//   - with the fixed waits against the instrument on a paced line (both directions at
//     9600 8N1, after its reaction times);
//   - paced by the replies, on the same line; that run's traffic (bytes each way at the line
//     rate plus the instrument's reaction times) is the physical limit no driver goes below.
// Prints the Markdown table; with --waits FILE also writes the sum of the fixed waits of each
// call, in milliseconds, the mean of its calls, as a JSON object ({"Open": 5300, ...}), from
// which run_results.sh adds up the waits of each fci command by the calls it made.
#include <algorithm>
#include <cstdio>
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
#include "sim/engine.h"
#include "sim/field_run.h"

namespace {

constexpr int kTags = 21;                           // all a memory holds with both results
constexpr double kByteMs = 10.0 * 1000.0 / 9600.0;  // start, 8 data and stop bits at 9600 baud

// The calls of a cycle, one row each in this order; the cycle follows.
const char* const kCalls[] = {"Open",
                              "GetId",
                              "StartDownloading",
                              "DownloadTag",
                              "FinishDownloading",
                              "GetTestResultsCount",
                              "StartUploading",
                              "UploadNextTag",
                              "UploadNextTag at the end",
                              "FinishUploading",
                              "Close"};

// Milliseconds that every call of each kind took, and the cycle's total.
struct Timings {
  std::map<std::string, std::vector<double>> calls;
  double cycle = 0.0;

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
  explicit Recorder(std::vector<Meter> meters) : meters_(std::move(meters)) {}

  template <typename Call>
  tagFCISTATUS Time(const std::string& operation, Call&& call) {
    std::vector<double> start;
    for (const Meter& meter : meters_) start.push_back(meter.read());
    const tagFCISTATUS status = call();
    for (std::size_t i = 0; i < meters_.size(); ++i) {
      const double ms = meters_[i].read() - start[i];
      meters_[i].into->calls[operation].push_back(ms);
      meters_[i].into->cycle += ms;
    }
    return status;
  }

 private:
  std::vector<Meter> meters_;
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
  Expect(recorder.Time("GetTestResultsCount",
                       [&] {
                         INT count = 0;
                         info->GetTestResultsCount(session, &count, &status);
                         return status;
                       }),
         FCI_OK, "GetTestResultsCount");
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
}

void StorePacing(bool reply_driven) {
  DriverSettings record{};
  record.ReplyDriven = reply_driven ? 1 : 0;
  SaveSettings(CLSID_Varek740, OptInSettingsTable, OptInSettingsTableRows, &record);
}

// One cycle on the virtual clock, paced as `reply_driven` says, against an instrument whose
// line is paced or not; `limits`, when given, gets the same calls' traffic as time.
void MeasureCycle(bool reply_driven, bool paced_line, Timings& times, Timings* limits) {
  StorePacing(reply_driven);
  platform::ScopedVirtualClock clock;
  sim::InstrumentConfig config;
  config.pacing = paced_line;
  auto store = std::make_shared<sim::InMemoryStore>();
  auto engine = std::make_shared<sim::Engine>(config, store);
  TheSerialPort().ClosePort();
  platform::AttachLoopPeer("COM1", engine);
  Timings unused;
  Recorder recorder({{[] { return static_cast<double>(platform::now_ms()); }, &times},
                     {[engine] {
                        const sim::Engine::Traffic traffic = engine->traffic();
                        return static_cast<double>(traffic.bytes_in + traffic.bytes_out) * kByteMs +
                               static_cast<double>(traffic.reaction_ms);
                      },
                      limits != nullptr ? limits : &unused}});
  RunCycle(kTags, recorder, [&] { sim::RunField(*store, {}); });
  TheSerialPort().ClosePort();
  platform::DetachAllLoopPeers();
}

std::string Seconds(double ms) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(ms < 10000 ? 3 : 1) << ms / 1000.0 << " s";
  return text.str();
}

std::string Ratio(double a, double b) {
  if (b <= 0.0) return "-";
  std::ostringstream text;
  text << std::fixed << std::setprecision(3) << a / b;
  return text.str();
}

void Row(std::ostream& out, const std::string& name, double waits, double fixed, double replies, double limit) {
  out << "| " << name << " | " << Seconds(waits) << " | " << Seconds(fixed) << " | " << Ratio(fixed, waits) << " | "
      << Seconds(replies) << " | " << Seconds(limit) << " | " << Ratio(replies, limit) << " |\n";
}

void WriteTable(std::ostream& out, const Timings& waits, const Timings& fixed, const Timings& replies,
                const Timings& limits) {
  out << "| Call | sum of the fixed waits | fixed waits, paced line | ratio | reply-driven, paced line | physical "
         "limit | ratio |\n";
  out << "|---|---:|---:|---:|---:|---:|---:|\n";
  for (const std::string call : kCalls) {
    std::ostringstream name;
    name << '`' << call.substr(0, call.find(' ')) << '`'
         << (call.find(' ') == std::string::npos ? "" : call.substr(call.find(' ')));
    const auto found = waits.calls.find(call);
    if (found != waits.calls.end() && found->second.size() > 1) name << " (mean of " << found->second.size() << ")";
    Row(out, name.str(), waits.Mean(call), fixed.Mean(call), replies.Mean(call), limits.Mean(call));
  }
  Row(out, "cycle of " + std::to_string(kTags) + " tags", waits.cycle, fixed.cycle, replies.cycle, limits.cycle);
}

// {"Open": 5300, ...}: the mean of each call's fixed waits, in milliseconds.
void WriteWaits(std::ostream& out, const Timings& waits) {
  out << "{";
  const char* separator = "";
  for (const std::string call : kCalls) {
    out << separator << "\n  \"" << call << "\": " << std::fixed << std::setprecision(1) << waits.Mean(call);
    separator = ",";
  }
  out << "\n}\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::string waits_file;
  if (argc == 3 && std::string(argv[1]) == "--waits") {
    waits_file = argv[2];
  } else if (argc != 1) {
    std::cerr << "usage: measure_pacing [--waits FILE]\n"
                 "Times a cycle of the driver's calls on the virtual clock and prints the Markdown table;\n"
                 "--waits FILE also writes the sum of the fixed waits of each call as JSON.\n";
    return 2;
  }
  try {
    testsupport::ScopedHive hive;
    Timings waits, fixed, replies, limits;
    MeasureCycle(false, false, waits, nullptr);
    MeasureCycle(false, true, fixed, nullptr);
    MeasureCycle(true, true, replies, &limits);
    WriteTable(std::cout, waits, fixed, replies, limits);
    if (!waits_file.empty()) {
      std::ofstream out(waits_file + ".partial", std::ios::trunc);
      WriteWaits(out, waits);
      out.close();
      if (!out || std::rename((waits_file + ".partial").c_str(), waits_file.c_str()) != 0) {
        throw std::runtime_error("cannot write " + waits_file);
      }
    }
  } catch (const std::exception& failure) {
    std::cerr << "measure_pacing: " << failure.what() << "\n";
    return 1;
  }
  return 0;
}
