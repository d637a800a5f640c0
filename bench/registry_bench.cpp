// The registry hive: value round trips on an open key and creating nested keys, on a hive
// file of its own. Every change is one SQLite transaction that waits for the disk, so these
// measure the hive's durability cost as much as its code, and are timed on the wall clock.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "tests/support/scoped_hive.h"
#include "platform/registry.h"

namespace {

namespace reg = platform::registry;

// The key the driver keeps its settings under.
constexpr const char* kSettingsKey = "CLSID\\{7D5C1A40-2B8E-4F61-9C3D-0A1B2C3D4E5F}";

// SetValue then QueryValue of the same value: a REG_DWORD (argument 0) or a REG_SZ path of
// 64 characters (argument 1).
void BM_SetQueryRoundTrip(benchmark::State& state) {
  testsupport::ScopedHive hive;
  reg::Key key;
  if (reg::CreateKey(reg::Root::ClassesRoot, kSettingsKey, key) != reg::Status::Ok) {
    state.SkipWithError("the key was not created");
    return;
  }
  const bool text = state.range(0) != 0;
  const std::string path = "/usr/lib/fci/" + std::string(64 - 13 - 10, 'm') + "/hvc740.so";
  std::uint32_t number = 0;
  std::uint8_t read_back[128];
  for (auto _ : state) {
    ++number;
    const void* data = text ? static_cast<const void*>(path.c_str()) : &number;
    const auto size = static_cast<std::uint32_t>(text ? path.size() + 1 : sizeof number);
    const std::uint32_t type = text ? reg::kTypeString : reg::kTypeDword;
    std::uint32_t read_type = 0;
    std::uint32_t read_size = sizeof read_back;
    if (reg::SetValue(key, "RetryTimeoutMs", type, data, size) != reg::Status::Ok ||
        reg::QueryValue(key, "RetryTimeoutMs", &read_type, read_back, read_size) != reg::Status::Ok ||
        read_type != type || read_size != size) {
      state.SkipWithError("the value did not come back");
      return;
    }
    benchmark::DoNotOptimize(read_back);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.SetLabel(text ? "REG_SZ 64 bytes" : "REG_DWORD");
}
BENCHMARK(BM_SetQueryRoundTrip)->Arg(0)->Arg(1)->UseRealTime();

// CreateKey of a path `depth` keys deep whose keys do not exist yet (each iteration a new
// branch), as registration writes a class's keys.
void BM_CreateNestedKey(benchmark::State& state) {
  testsupport::ScopedHive hive;
  const auto depth = static_cast<int>(state.range(0));
  std::string below;
  for (int level = 1; level < depth; ++level) below += "\\Level" + std::to_string(level);
  std::int64_t branch = 0;
  for (auto _ : state) {
    const std::string path = "Bench\\Branch" + std::to_string(branch++) + below;
    reg::Key key;
    if (reg::CreateKey(reg::Root::ClassesRoot, path, key) != reg::Status::Ok) {
      state.SkipWithError("the key was not created");
      return;
    }
    benchmark::DoNotOptimize(key.id());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * depth));
}
BENCHMARK(BM_CreateNestedKey)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();

}  // namespace
