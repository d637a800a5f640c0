// A growable, zero-filled memory block owned by the caller, for transfers whose length is not
// announced. Lock gives the bytes, Unlock ends that; ReAlloc grows it with new bytes zeroed.
// Blocks are capped (kDefaultBulkLimit unless a test sets another), so a transfer that never
// ends fails to grow instead of exhausting memory.
#pragma once

#include <cstddef>

namespace platform {

struct BulkBlock;
using BulkHandle = BulkBlock*;

inline constexpr std::size_t kDefaultBulkLimit = 16u * 1024u * 1024u;

BulkHandle BulkAlloc(std::size_t size);                      // null on failure
BulkHandle BulkReAlloc(BulkHandle block, std::size_t size);  // null on failure; block stays valid
char* BulkLock(BulkHandle block);                            // null for a null block
bool BulkUnlock(BulkHandle block);                           // false when it was not locked
std::size_t BulkSize(BulkHandle block);
void BulkFree(BulkHandle block);
// Largest size a block may have; returns the previous limit.
std::size_t SetBulkLimit(std::size_t bytes);

}  // namespace platform
