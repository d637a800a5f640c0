// Bulk blocks: a size, zero-filled bytes and a lock count. The handle stays the same when a
// block grows, so a caller that fails to grow still holds its old, intact block.
#include "platform/bulk_block.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/failure_points.h"

namespace platform {

struct BulkBlock {
  std::size_t size;
  char* bytes;  // at least one byte even for an empty block, so Lock never hands out null
  unsigned locks;
};

namespace {
std::atomic<std::size_t> g_limit{kDefaultBulkLimit};
}

BulkHandle BulkAlloc(std::size_t size) {
  if (size > g_limit.load() || ShouldFail(FailurePoint::Allocation)) return nullptr;
  auto* block = new (std::nothrow) BulkBlock{size, nullptr, 0};
  if (block == nullptr) return nullptr;
  block->bytes = static_cast<char*>(std::calloc(size == 0 ? 1 : size, 1));
  if (block->bytes == nullptr) {
    delete block;
    return nullptr;
  }
  return block;
}

BulkHandle BulkReAlloc(BulkHandle block, std::size_t size) {
  if (block == nullptr || size > g_limit.load() || ShouldFail(FailurePoint::Allocation)) return nullptr;
  const std::size_t capacity = size == 0 ? 1 : size;
  auto* bytes = static_cast<char*>(std::realloc(block->bytes, capacity));
  if (bytes == nullptr) return nullptr;
  // Everything past the old size is new (including the spare byte of an empty block).
  if (capacity > block->size) std::memset(bytes + block->size, 0, capacity - block->size);
  block->bytes = bytes;
  block->size = size;
  return block;
}

char* BulkLock(BulkHandle block) {
  if (block == nullptr) return nullptr;
  ++block->locks;
  return block->bytes;
}

// False for a null block or one that was not locked.
bool BulkUnlock(BulkHandle block) {
  if (block == nullptr || block->locks == 0) return false;
  --block->locks;
  return true;
}

std::size_t BulkSize(BulkHandle block) { return block == nullptr ? 0 : block->size; }

void BulkFree(BulkHandle block) {
  if (block == nullptr) return;
  std::free(block->bytes);
  delete block;
}

std::size_t SetBulkLimit(std::size_t bytes) { return g_limit.exchange(bytes); }

}  // namespace platform
