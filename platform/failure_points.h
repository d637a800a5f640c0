// Countdown failure injection: a test arms one kind of platform call so that its Nth call
// from then on fails (once, or that call and every later one), and proves that every
// operation above it ends in the right outcome, leaks nothing and leaves its objects usable.
// With nothing armed a failure point costs one relaxed atomic load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace platform {

enum class FailurePoint : std::uint8_t {
  Allocation,     // task allocator, bulk blocks, driver objects and their buffers
  SerialRead,     // one read call of a serial device
  SerialWrite,    // one write call of a serial device
  RegistryWrite,  // one change of the hive: create key, set or delete value, delete key
};
inline constexpr std::size_t kFailurePointCount = 4;
const char* FailurePointName(FailurePoint point);

enum class FailureMode : std::uint8_t {
  Once,        // only call N fails
  FromThenOn,  // call N and every call after it fail
};

// Arms `point`: counting starts at 0 now, and call `nth` (1 = the next call) fails as `mode`
// says. Re-arming starts the count again.
void ArmFailure(FailurePoint point, std::uint64_t nth, FailureMode mode);
// Disarms every point; calls go through again.
void DisarmFailures();
// Calls made at `point` since it was armed, and whether any of them was made to fail.
std::uint64_t FailurePointCalls(FailurePoint point);
bool FailureInjected(FailurePoint point);

// Called by the platform code at each point: true when this call is to fail.
bool ShouldFail(FailurePoint point);

// `new (std::nothrow) T(args...)` that also honours the allocation failure point. For the
// objects and buffers whose allocation the driver is prepared to see fail.
template <typename T, typename... Args>
T* NewOrNull(Args&&... args) {
  if (ShouldFail(FailurePoint::Allocation)) return nullptr;
  return new (std::nothrow) T(std::forward<Args>(args)...);
}
// A zero-filled array of `count` elements, or null.
template <typename T>
T* NewZeroedArrayOrNull(std::size_t count) {
  if (ShouldFail(FailurePoint::Allocation)) return nullptr;
  return new (std::nothrow) T[count]();
}

}  // namespace platform
