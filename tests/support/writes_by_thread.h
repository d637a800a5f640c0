// A simulated line shared by several threads: everything passes to the instrument, and each
// write is noted with the thread that made it, so a test can see that exchanges never
// interleave.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/simulated_line.h"

namespace testsupport {

class WritesByThread final : public PassThrough {
 public:
  struct Write {
    std::thread::id thread;
    std::string bytes;
  };
  using PassThrough::PassThrough;

  void Receive(const std::uint8_t* data, std::size_t count) override {
    {
      std::lock_guard lock(mutex_);
      writes_.push_back({std::this_thread::get_id(), std::string(reinterpret_cast<const char*>(data), count)});
    }
    PassThrough::Receive(data, count);
  }

  std::vector<Write> writes() {
    std::lock_guard lock(mutex_);
    return writes_;
  }

 private:
  std::mutex mutex_;
  std::vector<Write> writes_;
};

}  // namespace testsupport
