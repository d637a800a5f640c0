// The link's text paths: framing command lines with and without the checksum, and the memory
// directory of a full instrument (64 files), parsed line by line and read whole from the
// simulated instrument on virtual time.
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_data.h"
#include "settings/driver_settings.h"
#include "link/instrument_link.h"
#include "link/serial_port.h"
#include "platform/clock.h"
#include "platform/loop_device.h"
#include "sim/engine.h"
#include "sim/instrument.h"

namespace {

// The commands of one upload step and the session's own, as the driver sends them.
constexpr const char* kCommands[] = {"RE?", "KM=R", "RI?", "SN?", "MS?", "ML?", "MU=PT-101.1", "MU=PT-101"};

// Full memory: 21 tested tags with their procedure, as-found and as-left files, and one
// procedure not yet run. 64 files is all the instrument's file table holds.
constexpr int kListedProcedures = 22;
constexpr int kListedTested = 21;
constexpr std::size_t kListedFiles = 64;

void BM_FrameCommand(benchmark::State& state) {
  platform::ScopedVirtualClock clock;  // switching the framing waits for an unanswered reply
  CInstrumentLink link;
  const bool checksum = state.range(0) != 0;
  if (checksum && !link.SetChecksumMode(true)) state.SkipWithError("checksum mode refused");
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const char* command : kCommands) {
      const bool framed = link.FrameCommand(command);
      benchmark::DoNotOptimize(framed);
      bytes += std::strlen(link.CommandLine());
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * std::size(kCommands)));
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.SetLabel(checksum ? "checksum mode" : "plain");
}
BENCHMARK(BM_FrameCommand)->Arg(0)->Arg(1);

// A short command line and the longest one the command buffer takes.
void BM_ComputeChecksum(benchmark::State& state) {
  const std::string line = state.range(0) == 0 ? std::string("#MU=PT-101.1:") : "#MD=" + std::string(88, 'A') + ":";
  char result[4];
  for (auto _ : state) {
    const bool computed = CInstrumentLink::ComputeChecksum(line.c_str(), line.size(), result, sizeof result);
    benchmark::DoNotOptimize(computed);
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
  state.SetLabel(std::to_string(line.size()) + " bytes");
}
BENCHMARK(BM_ComputeChecksum)->Arg(0)->Arg(1);

// The listing lines exactly as the simulated instrument sends them after "ML=", without their
// line ends, each in a buffer the size of the reply buffer as the link reads it.
std::vector<std::array<char, CInstrumentLink::kReplySize>> ListingLines() {
  sim::InstrumentConfig config;
  config.remote = true;
  sim::Instrument instrument(config, benchdata::InstrumentMemory(kListedProcedures, kListedTested, 5));
  const auto reply = instrument.Handle("#ML?", false);
  if (!reply) throw std::runtime_error("the instrument did not list its memory");
  std::vector<std::array<char, CInstrumentLink::kReplySize>> lines;
  std::string_view rest = reply->transfer;
  for (std::size_t end = rest.find("\r\n"); end != std::string_view::npos && end > 0; end = rest.find("\r\n")) {
    auto& line = lines.emplace_back();
    line.fill('\0');
    rest.substr(0, end).copy(line.data(), line.size() - 1);
    rest.remove_prefix(end + 2);
  }
  if (lines.size() != kListedFiles) throw std::runtime_error("the listing is not of 64 entries");
  return lines;
}

void BM_ParseDirectoryLine(benchmark::State& state) {
  const auto lines = ListingLines();
  std::size_t bytes = 0;
  for (const auto& line : lines) bytes += std::strlen(line.data()) + 2;
  CInstrumentLink link;
  for (auto _ : state) {
    link.Directory().clear();
    for (const auto& line : lines) {
      if (!link.ParseDirectoryLine(line.data(), static_cast<int>(line.size()))) {
        state.SkipWithError("a listing line was refused");
        return;
      }
    }
    benchmark::DoNotOptimize(link.Directory().back().get());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ParseDirectoryLine);

// "ML?" through the serial port to the simulated instrument and the whole listing back. The
// protocol's waits cost nothing on virtual time, so this is the driver's and the simulator's
// own work; the time the exchange would take on the line is reported as virtual_ms.
void BM_ReadDirectory(benchmark::State& state) {
  platform::ScopedVirtualClock clock;
  if (!benchdata::OpenSimulatedLine(benchdata::InstrumentMemory(kListedProcedures, kListedTested, 5))) {
    state.SkipWithError("COM1 did not open");
    return;
  }
  CInstrumentLink link;
  const std::uint64_t start = clock.now_ms();
  for (auto _ : state) {
    if (!link.ReadDirectory() || link.Directory().size() != kListedFiles) {
      state.SkipWithError("the directory was not read whole");
      break;
    }
  }
  state.counters["virtual_ms"] =
      benchmark::Counter(static_cast<double>(clock.now_ms() - start), benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kListedFiles));
  testsupport::Unplug();
}
BENCHMARK(BM_ReadDirectory);

}  // namespace
