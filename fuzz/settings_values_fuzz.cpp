// Whatever the registry holds where the driver keeps its settings: values of any type and
// size under any of its names (and others). Loading them never reads past a value, and a
// setting whose value is not a four-byte DWORD keeps its default.
//
// Input: values, each as one byte choosing the name, four bytes of type (little-endian), two
// bytes of length, then that many bytes of data (cut where the input ends).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/scratch_hive.h"
#include "platform/registry.h"
#include "settings/driver_settings.h"

namespace {

namespace reg = platform::registry;

constexpr const char* kKey = "CLSID\\{FF5EFD4D-7B15-11D1-B326-00001CBE02AA}\\Data";
const char* const kNames[] = {"Retries", "RetryTimeoutMs", "PctMemUsable", "retries", "", "Other"};

struct Stored {
  bool dword = false;  // the last value written under the name was a four-byte DWORD
  std::uint32_t bits = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::UseScratchHive();
  // The defaults, as a first load into an empty hive gives them: once, since every change of
  // the hive is a transaction of its own and these would double the cost of each input.
  static const DriverSettings defaults = [] {
    fuzz::EmptyHive();
    LoadDriverSettings();
    return TheDriverSettings();
  }();
  fuzz::EmptyHive();

  reg::Key key;
  if (reg::CreateKey(reg::Root::ClassesRoot, kKey, key) != reg::Status::Ok) return 0;
  Stored stored[3];
  std::size_t at = 0;
  while (at + 7 <= size) {
    const std::size_t name = data[at] % std::size(kNames);
    std::uint32_t type = 0;
    std::memcpy(&type, data + at + 1, 4);
    std::size_t length = static_cast<std::size_t>(data[at + 5] | data[at + 6] << 8);
    at += 7;
    if (length > size - at) length = size - at;
    if (reg::SetValue(key, kNames[name], type, data + at, static_cast<std::uint32_t>(length)) == reg::Status::Ok) {
      // Value names compare without regard to case: "retries" is Retries.
      const std::size_t slot = name == 3 ? 0 : name;
      if (slot < 3) {
        stored[slot].dword = type == reg::kTypeDword && length == 4;
        if (stored[slot].dword) std::memcpy(&stored[slot].bits, data + at, 4);
      }
    }
    at += length;
  }

  LoadDriverSettings();
  const DriverSettings& loaded = TheDriverSettings();
  const std::uint32_t fields[3] = {loaded.Retries, loaded.RetryTimeoutMs, loaded.PctMemUsable};
  const std::uint32_t fallback[3] = {defaults.Retries, defaults.RetryTimeoutMs, defaults.PctMemUsable};
  for (int i = 0; i < 3; ++i) {
    const std::uint32_t expected = stored[i].dword ? (i == 0 ? stored[i].bits & 0xFF : stored[i].bits) : fallback[i];
    if (fields[i] != expected) __builtin_trap();
  }
  return 0;
}
