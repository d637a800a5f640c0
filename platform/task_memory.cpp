// The task allocator on the system's heap for task memory (system_services.h), with a count
// of live blocks so tests can prove that every string handed across the interface is freed
// exactly once.
#include "platform/task_memory.h"

#include <atomic>

#include "platform/failure_points.h"
#include "platform/system_services.h"

namespace {

std::atomic<long> g_outstanding{0};

}  // namespace

void* CoTaskMemAlloc(std::size_t size) {
  // A zero-byte request still yields a block of its own, as the platform's allocator does.
  if (platform::ShouldFail(platform::FailurePoint::Allocation)) return nullptr;
  void* block = platform::internal::SystemTaskAlloc(size == 0 ? 1 : size);
  if (block != nullptr) ++g_outstanding;
  return block;
}

void* CoTaskMemRealloc(void* block, std::size_t size) {
  if (block == nullptr) return CoTaskMemAlloc(size);
  if (size == 0) {
    CoTaskMemFree(block);
    return nullptr;
  }
  // On failure the old block stays allocated and counted.
  if (platform::ShouldFail(platform::FailurePoint::Allocation)) return nullptr;
  return platform::internal::SystemTaskRealloc(block, size);
}

void CoTaskMemFree(void* block) {
  if (block == nullptr) return;
  --g_outstanding;
  platform::internal::SystemTaskFree(block);
}

namespace platform {
long OutstandingTaskAllocations() { return g_outstanding.load(); }
}  // namespace platform
