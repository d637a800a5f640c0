// Whatever test definition a host hands over: the five records with any bytes in them (NaN,
// infinities, huge ranges, any point count, any enumeration value) and the four wide strings
// with any characters (above U+00FF too), through validation and the procedure writer. A
// refused definition leaves the buffer empty and the location untouched; an accepted one
// gives one quoted, terminated procedure text inside the buffer, and its location is the
// device tag. A buffer smaller than the driver's may leave lines out (the writer goes on
// without them), but nothing is written past it.
//
// Input: the bytes of tagFCICOMMDEF, tagFCIDEVIN, tagFCIDEVOUT, tagFCIDEVRELATION and
// tagFCITEST in that order (missing bytes are zero), then byte 0 choosing the buffer size,
// then UTF-16 code units: device tag, serial number, setup and cleanup instructions,
// separated by a zero unit (a string the input does not reach is absent).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "download/tag_translator.h"
#include "fci/fci.h"
#include "link/instrument_link.h"
#include "platform/clock.h"
#include "platform/task_memory.h"

namespace {

template <typename Record>
Record Take(const std::uint8_t*& data, std::size_t& size) {
  Record record;
  std::memset(&record, 0, sizeof record);
  const std::size_t n = size < sizeof record ? size : sizeof record;
  std::memcpy(&record, data, n);
  data += n;
  size -= n;
  return record;
}

constexpr int kBufferSizes[] = {50000, 1, 64, 300, 1024};

// Compared by the library in one call: a loop over 50000 bytes, traced byte by byte in the
// fuzzing build, was most of this target's time.
bool IsZero(const std::vector<char>& buffer) {
  return buffer.empty() || (buffer[0] == 0 && std::memcmp(buffer.data(), buffer.data() + 1, buffer.size() - 1) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tagFCICOMMDEF comm = Take<tagFCICOMMDEF>(data, size);
  tagFCIDEVIN in = Take<tagFCIDEVIN>(data, size);
  tagFCIDEVOUT out = Take<tagFCIDEVOUT>(data, size);
  tagFCIDEVRELATION relation = Take<tagFCIDEVRELATION>(data, size);
  tagFCITEST test = Take<tagFCITEST>(data, size);
  const int buffer_size = size > 0 ? kBufferSizes[data[0] % std::size(kBufferSizes)] : kBufferSizes[0];
  if (size > 0) {
    ++data;
    --size;
  }
  std::vector<std::u16string> texts;
  std::u16string current;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const char16_t unit = static_cast<char16_t>(data[i] | data[i + 1] << 8);
    if (unit == 0) {
      texts.push_back(current);
      current.clear();
    } else {
      current += unit;
    }
  }
  texts.push_back(current);
  auto text = [&](std::size_t i) -> LPWSTR {
    return i < texts.size() ? const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(texts[i].c_str())) : nullptr;
  };

  static platform::ScopedVirtualClock clock;  // the writer's cursor pulses cost no real time
  const long allocations = platform::OutstandingTaskAllocations();
  CInstrumentLink link;
  CTagTranslator translator(&link);
  translator.SetInstrumentIdentity("74012345", "Varek", "HVC740");
  const tagFCISTATUS definition = translator.ValidateDefinition(&comm, &in, &out, &relation, &test);

  std::vector<char> buffer(static_cast<std::size_t>(buffer_size), 'x');
  LPWSTR location = reinterpret_cast<LPWSTR>(&buffer);  // an address no driver hands out
  const tagFCISTATUS status = translator.BuildProcedureText(buffer.data(), buffer_size, text(0), text(1), &comm, &in,
                                                            &out, &relation, &test, text(2), text(3), &location);
  // The writer validates first: a definition refused on its own is refused there the same way.
  if (definition != FCI_OK && status != definition) __builtin_trap();
  if (status == FCI_OK) {
    const void* end = std::memchr(buffer.data(), '\0', buffer.size());
    if (end == nullptr) __builtin_trap();  // not terminated inside the buffer
    const std::string procedure(buffer.data());
    const bool whole = procedure.size() >= 2 && procedure.front() == '"' && procedure.back() == '"';
    if (buffer_size == kBufferSizes[0] && !whole) __builtin_trap();
    if (location == reinterpret_cast<LPWSTR>(&buffer)) __builtin_trap();
    CoTaskMemFree(location);
  } else {
    if (!IsZero(buffer) || location != reinterpret_cast<LPWSTR>(&buffer)) __builtin_trap();
  }
  if (platform::OutstandingTaskAllocations() != allocations) __builtin_trap();  // a string was left behind
  return 0;
}
