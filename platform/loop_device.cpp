// The in-memory loop device. A read waits on the process clock for bytes the peer has
// scheduled and ends by the same time-out rules as a real port, so a test on virtual time
// sees exactly the waits the driver would see on a line.
#include "platform/loop_device.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <map>
#include <mutex>

#include "platform/clock.h"
#include "platform/serial_internal.h"
#include "platform/stop_request.h"

namespace platform {
namespace {

constexpr std::uint64_t kNoDeadline = std::numeric_limits<std::uint64_t>::max();

class LoopDevice final : public SerialDevice {
 public:
  LoopDevice(std::shared_ptr<LoopPeer> peer, LoopOptions options) : peer_(std::move(peer)), options_(options) {}

  bool GetSettings(LineSettings& settings) override {
    std::lock_guard lock(mutex_);
    settings = settings_;
    return true;
  }
  bool SetSettings(const LineSettings& settings) override {
    std::lock_guard lock(mutex_);
    if (options_.fail_settings) return false;
    settings_ = settings;
    return true;
  }
  bool SupportsIntervalTimeouts() override { return options_.interval_timeouts; }
  bool GetTimeouts(Timeouts& timeouts) override {
    std::lock_guard lock(mutex_);
    timeouts = timeouts_;
    return true;
  }
  bool SetTimeouts(const Timeouts& timeouts) override {
    std::lock_guard lock(mutex_);
    timeouts_ = timeouts;
    return true;
  }
  bool SetEventMask(std::uint32_t) override { return true; }

  bool Read(void* buffer, std::uint32_t count, std::uint32_t& received) override {
    std::lock_guard lock(mutex_);
    received = 0;
    if (options_.fail_reads) return false;
    if (options_.fail_reads_after && reads_ >= *options_.fail_reads_after) return false;
    if (StopRequested()) return false;  // as a port's read does on a stop request
    ++reads_;
    if (count == 0) return true;
    auto* out = static_cast<std::uint8_t*>(buffer);
    const bool at_once = timeouts_.read_interval == kReturnAtOnce && timeouts_.read_total_multiplier == 0 &&
                         timeouts_.read_total_constant == 0;
    const std::uint64_t total = std::uint64_t{timeouts_.read_total_multiplier} * count + timeouts_.read_total_constant;
    const std::uint64_t start = now_ms();
    const std::uint64_t total_deadline = total > 0 ? start + total : kNoDeadline;
    const bool use_interval = options_.interval_timeouts && timeouts_.read_interval != 0 && !at_once;
    std::uint64_t last_byte_at = 0;

    for (;;) {
      if (StopRequested()) return false;
      Pull();
      while (received < count && !input_.empty()) {
        out[received++] = input_.front();
        input_.pop_front();
        last_byte_at = now_ms();
      }
      if (received == count || at_once) return true;

      std::uint64_t deadline = total_deadline;
      if (use_interval && received > 0) deadline = std::min(deadline, last_byte_at + timeouts_.read_interval);
      const std::optional<std::uint64_t> next = peer_->NextArrival();
      if (next && *next <= deadline) {
        // A peer that reports a byte as due but has not delivered it must not spin us.
        sleep_until_ms(std::max(*next, now_ms() + 1));
        continue;
      }
      if (deadline == kNoDeadline) {
        // A real port would wait for ever; nothing is scheduled, so nothing can ever come.
        return true;
      }
      sleep_until_ms(deadline);
      Pull();
      while (received < count && !input_.empty()) {
        out[received++] = input_.front();
        input_.pop_front();
      }
      return true;
    }
  }

  bool Write(const void* data, std::uint32_t count, std::uint32_t& written) override {
    std::lock_guard lock(mutex_);
    written = 0;
    if (options_.fail_writes) return false;
    peer_->Receive(static_cast<const std::uint8_t*>(data), count);
    written = count;
    return true;
  }

  bool ClearErrorAndCount(std::uint32_t& waiting) override {
    std::lock_guard lock(mutex_);
    Pull();
    waiting =
        static_cast<std::uint32_t>(std::min<std::size_t>(input_.size(), std::numeric_limits<std::uint32_t>::max()));
    return true;
  }

  bool WaitForInput(std::uint32_t count, std::uint32_t ms) override {
    std::lock_guard lock(mutex_);
    const std::uint64_t deadline = now_ms() + ms;
    count = std::max<std::uint32_t>(count, 1);
    for (;;) {
      if (StopRequested()) return true;
      Pull();
      if (input_.size() >= count) return true;
      const std::uint64_t now = now_ms();
      if (now >= deadline) return true;
      // Sleeps to the next byte the peer has scheduled (at least a millisecond, so a peer that
      // reports a byte as due but has not delivered it cannot spin us), or to the deadline.
      const std::optional<std::uint64_t> next = peer_->NextArrival();
      sleep_until_ms(next && *next < deadline ? std::max(*next, now + 1) : deadline);
    }
  }

  bool Purge() override {
    std::lock_guard lock(mutex_);
    Pull();
    input_.clear();
    return true;
  }

 private:
  // Moves every byte that has arrived by now into the input queue.
  void Pull() {
    scratch_.clear();
    peer_->Collect(scratch_);
    input_.insert(input_.end(), scratch_.begin(), scratch_.end());
  }

  std::mutex mutex_;
  std::shared_ptr<LoopPeer> peer_;
  LoopOptions options_;
  LineSettings settings_;
  Timeouts timeouts_;
  std::deque<std::uint8_t> input_;
  std::vector<std::uint8_t> scratch_;
  unsigned reads_ = 0;  // read calls so far
};

struct Attachment {
  std::shared_ptr<LoopPeer> peer;
  LoopOptions options;
};

std::mutex g_attach_mutex;
std::map<std::string, Attachment>& Attachments() {
  static std::map<std::string, Attachment> attachments;
  return attachments;
}

std::string UpperCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

void AttachLoopPeer(const std::string& port_name, std::shared_ptr<LoopPeer> peer, LoopOptions options) {
  std::lock_guard lock(g_attach_mutex);
  if (peer) {
    Attachments()[UpperCase(port_name)] = Attachment{std::move(peer), options};
  } else {
    Attachments().erase(UpperCase(port_name));
  }
}

void DetachAllLoopPeers() {
  std::lock_guard lock(g_attach_mutex);
  Attachments().clear();
}

std::unique_ptr<SerialDevice> MakeLoopDevice(std::shared_ptr<LoopPeer> peer, LoopOptions options) {
  if (!peer) return nullptr;
  return std::make_unique<LoopDevice>(std::move(peer), options);
}

namespace internal {

std::unique_ptr<SerialDevice> OpenAttachedLoop(const std::string& port_name) {
  std::lock_guard lock(g_attach_mutex);
  auto it = Attachments().find(UpperCase(port_name));
  if (it == Attachments().end()) return nullptr;
  return MakeLoopDevice(it->second.peer, it->second.options);
}

}  // namespace internal
}  // namespace platform
