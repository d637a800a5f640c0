// One file requested from the instrument and collected by the bulk read. The memory block
// belongs to the operation that asked for the file and goes when this object goes, on every
// path out of that operation.
#pragma once

#include <cstdint>
#include <optional>

#include "link/instrument_link.h"
#include "link/port_lock.h"
#include "platform/bulk_block.h"

class ReceivedFile {
 public:
  ReceivedFile() = default;
  ReceivedFile(const ReceivedFile&) = delete;
  ReceivedFile& operator=(const ReceivedFile&) = delete;
  ~ReceivedFile() { Release(); }

  // Requests file `name` and collects it as one exchange, so that no other driver object
  // talks on the port in between. False when nothing was received.
  [[nodiscard]] bool Fetch(CInstrumentLink& link, const char* name) {
    PortExchange exchange;
    Release();
    link.RequestFile(name);
    char* first = nullptr;
    char* last = nullptr;
    std::uint32_t total = 0;
    const bool received = link.ReadBulkText(&block_, &total, &first, &last);
    if (!received || first == nullptr || last == nullptr || total == 0) return false;
    first_ = first;
    last_ = last;
    const std::optional<std::uint32_t> listed = link.ListedSize(name);
    as_listed_ = !listed || *listed == total;
    return true;
  }

  const char* First() const { return first_; }
  const char* Last() const { return last_; }
  // Whether as many bytes came as the directory lists for the file (true when it lists no
  // size): a byte lost or added on the way shows here, wherever it was.
  bool AsListed() const { return as_listed_; }

 private:
  void Release() {
    if (block_ != nullptr) {
      platform::BulkUnlock(block_);
      platform::BulkFree(block_);
    }
    block_ = nullptr;
    first_ = nullptr;
    last_ = nullptr;
    as_listed_ = false;
  }

  platform::BulkHandle block_ = nullptr;
  const char* first_ = nullptr;
  const char* last_ = nullptr;
  bool as_listed_ = false;
};
