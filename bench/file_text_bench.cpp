// The driver's file texts: writing the procedure text of a tag, and reading a result file of
// 21 test points (the most a record holds) as the simulated technician records it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "download/tag_translator.h"
#include "settings/driver_settings.h"
#include "link/instrument_link.h"
#include "link/serial_port.h"
#include "platform/clock.h"
#include "platform/loop_device.h"
#include "platform/task_memory.h"
#include "sim/engine.h"
#include "upload/result_reader.h"

namespace {

// The tag with as many test points as the benchmark's argument (5: the worked example).
void BM_BuildProcedureText(benchmark::State& state) {
  // Installed before the loop so that the whole run is on one virtual clock, which goes again at
  // the end of the function.
  platform::ScopedVirtualClock clock;  // the writer pulses the cursor
  TagFixture tag = benchdata::PressureTransmitterTag(static_cast<int>(state.range(0)));
  CTagTranslator translator(nullptr);
  benchdata::Identify(translator);
  // Allocated once and overwritten by each pass, so the timing does not include this allocation.
  std::vector<char> buffer(50000);  // the driver's procedure buffer
  std::size_t bytes = 0;
  for (auto _ : state) {
    LPWSTR location = nullptr;
    const tagFCISTATUS status = translator.BuildProcedureText(
        buffer.data(), static_cast<int>(buffer.size()), tag.tag.c_str(), tag.serial.c_str(), &tag.comm, &tag.in,
        &tag.out, &tag.relation, &tag.test, tag.setup.c_str(), nullptr, &location);
    // The location string belongs to the caller. Freeing it before the status check covers the
    // refused case too, and a null pointer is allowed here.
    CoTaskMemFree(location);
    if (status != FCI_OK) {
      // SkipWithError only marks the run as failed; the return is what ends the loop.
      state.SkipWithError("the tag was refused");
      return;
    }
    benchmark::DoNotOptimize(buffer.data());
    // Summed pass by pass, so the total goes to SetBytesProcessed without multiplying by the
    // iterations. The strlen is part of the timed work.
    bytes += std::strlen(buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_BuildProcedureText)->Arg(5)->Arg(21);

// The as-found file of the 21-point tag.
const std::string& ResultFile() {
  // Built on the first call and shared by the three reading benchmarks. Each calls this before its
  // loop, so the simulated field run is never timed. If the build throws, the next call tries
  // again.
  static const std::string file = benchdata::AsFoundFile(benchdata::ProcedureText(u"PT-101", kFciMaxTestPoints));
  return file;
}

// Times the points alone: the record type is the same for every pass, so it is read once, ahead of
// the loop.
void BM_ReadResultPoints(benchmark::State& state) {
  const std::string& file = ResultFile();
  const char* first = file.data();
  // The readers take the address of the final character, not one past it, so the file must not be
  // empty.
  const char* last = file.data() + file.size() - 1;
  tagFCIRESULT result{};
  result.ResultType = FCI_TYPE_PROPORTIONAL;
  std::int32_t record_type = 0;
  // Zero means the value was found.
  if (CResultReader::ReadRecordType(first, last, &record_type) != 0) {
    state.SkipWithError("no record type");
    return;
  }
  for (auto _ : state) {
    // The record is reused, so it is cleared before each read, and that cost is in the figure.
    CResultReader::ClearResult(&result);
    const tagFCISTATUS status = CResultReader::ReadResultPoints(first, last, record_type, &result);
    // Checking the count as well keeps a read that stopped early from passing as a fast one.
    if (status != FCI_OK || result.Results.nNumberOfTestPoints != kFciMaxTestPoints) {
      state.SkipWithError("the points were not read");
      return;
    }
    benchmark::DoNotOptimize(result);
  }
  // Items are test points, not files: 10 passes over the 21-point file count as 210.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFciMaxTestPoints));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ReadResultPoints);

// Every header value the upload reads from the file itself.
void BM_ReadHeaderValues(benchmark::State& state) {
  const std::string& file = ResultFile();
  const char* first = file.data();
  const char* last = file.data() + file.size() - 1;
  for (auto _ : state) {
    char name[CResultReader::kFileNameSize];
    char serial[CResultReader::kDeviceSerialSize];
    char technician[CResultReader::kTechnicianSize];
    char sensor[CResultReader::kSensorSerialSize];
    char output_unit[CResultReader::kUnitWordSize];
    char input_unit[CResultReader::kUnitWordSize];
    std::int32_t record_type = 0;
    double temperature = 0;
    std::int32_t temperature_unit = 0;
    SYSTEMTIME date{};
    // The sum is zero when every reader returns zero, so one test below covers all seven. C++ does
    // not fix the order in which they run, which is fine as each fills its own variables.
    const int missing =
        CResultReader::ReadFileName(first, last, name) + CResultReader::ReadDeviceSerial(first, last, serial) +
        CResultReader::ReadTechnician(first, last, technician) +
        CResultReader::ReadRecordType(first, last, &record_type) +
        CResultReader::ReadAmbientTemperature(first, last, &temperature, &temperature_unit) +
        CResultReader::ReadTestDate(first, last, &date) + CResultReader::ReadSensorSerial(first, last, sensor);
    // A separate statement because it needs the record type that the sum above has read.
    const bool units = CResultReader::ReadColumnUnits(first, last, record_type, output_unit, input_unit);
    if (missing != 0 || !units) {
      state.SkipWithError("a header value was not found");
      return;
    }
    benchmark::DoNotOptimize(name);
    benchmark::DoNotOptimize(serial);
    benchmark::DoNotOptimize(technician);
    benchmark::DoNotOptimize(sensor);
    benchmark::DoNotOptimize(output_unit);
    benchmark::DoNotOptimize(input_unit);
    benchmark::DoNotOptimize(temperature);
    benchmark::DoNotOptimize(date);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ReadHeaderValues);

// ReadResultHeader as the upload runs it: the procedure is requested from the simulated
// instrument for its ranges (on virtual time), then the units, temperature, date and sensor
// serial come from the file into both records.
void BM_ReadResultHeader(benchmark::State& state) {
  platform::ScopedVirtualClock clock;
  const std::string& file = ResultFile();
  const char* first = file.data();
  const char* last = file.data() + file.size() - 1;
  auto memory = std::make_shared<sim::InMemoryStore>();
  // Stored under the same name that ReadResultHeader is given below, so that the request to the
  // instrument can find it.
  if (!memory->Write("PT-101", benchdata::ProcedureText(u"PT-101", kFciMaxTestPoints), {})) {
    state.SkipWithError("the procedure was not stored");
    return;
  }
  if (!benchdata::OpenSimulatedLine(memory)) {
    state.SkipWithError("COM1 did not open");
    return;
  }
  {
    // The inner block ends the translator and the link before Unplug takes the simulated
    // instrument away.
    CInstrumentLink link;
    CTagTranslator translator(&link);
    tagFCIRESULT as_found{};
    tagFCIRESULT as_left{};
    as_found.ResultType = FCI_TYPE_PROPORTIONAL;
    as_left.ResultType = FCI_TYPE_PROPORTIONAL;
    const std::uint64_t start = clock.now_ms();
    for (auto _ : state) {
      const tagFCISTATUS status = translator.ReadResultHeader(first, last, "PT-101", 0, &as_found, &as_left);
      // Noted before the pointer is freed and set to null.
      const bool complete = as_found.Results.szwAuxEquipSerialNum != nullptr;
      CoTaskMemFree(as_found.Results.szwAuxEquipSerialNum);
      CoTaskMemFree(as_left.Results.szwAuxEquipSerialNum);
      // Nulled so that a later pass which sets no serial is seen as incomplete, and no string is
      // freed twice.
      as_found.Results.szwAuxEquipSerialNum = nullptr;
      as_left.Results.szwAuxEquipSerialNum = nullptr;
      if (status != FCI_OK || !complete) {
        state.SkipWithError("the header was not read");
        // Leaves by break, not return, so that Unplug still runs.
        break;
      }
    }
    // kAvgIterations divides by the passes: 10 passes that move the clock 5000 ms report 500.
    state.counters["virtual_ms"] =
        benchmark::Counter(static_cast<double>(clock.now_ms() - start), benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
  }
  testsupport::Unplug();
}
BENCHMARK(BM_ReadResultHeader);

}  // namespace
