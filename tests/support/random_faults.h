// A line between the driver and the simulated instrument that spoils a given share of the
// exchanges at random, each in one of the ways a real cable and instrument do: the reply
// lost, the reply cut off part-way, line noise before the reply, one byte of the command word
// damaged on its way, and, in a listing or a file, one byte lost or doubled anywhere in it (an
// overrun, a noisy cable). An exchange here is one write of the driver and what comes back
// until the next write. The choices follow the seed, so a failing run can be repeated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/loop_device.h"
#include "sim/engine.h"

namespace testsupport {

class RandomFaults final : public platform::LoopPeer {
 public:
  enum class Kind { None, LostReply, CutReply, NoiseFirst, DamagedCommand, LostByte, DoubledByte };

  RandomFaults(std::shared_ptr<sim::Engine> engine, double share, std::uint64_t seed)
      : engine_(std::move(engine)), share_(share), random_(seed) {}

  void Receive(const std::uint8_t* data, std::size_t count) override {
    std::lock_guard lock(mutex_);
    // A listing or a file: bytes of it may be lost or doubled too.
    const bool transfer =
        data != nullptr && count >= 4 && (std::memcmp(data, "#ML?", 4) == 0 || std::memcmp(data, "#MU=", 4) == 0);
    Choose(transfer);
    ++exchanges_;
    if (data != nullptr) {
      static const char* const kNames[] = {"",
                                           " [reply lost]",
                                           " [reply cut]",
                                           " [noise first]",
                                           " [command damaged]",
                                           " [byte lost]",
                                           " [byte doubled]"};
      journal_ += Printable(data, count) + kNames[static_cast<int>(kind_)] +
                  (kind_ == Kind::LostByte || kind_ == Kind::DoubledByte ? " at " + std::to_string(keep_) : "") + "\n";
    }
    if (kind_ == Kind::DamagedCommand && data != nullptr && count > 0) {
      std::vector<std::uint8_t> damaged(data, data + count);
      // Within the command word: damage inside a procedure's text or a file name passes
      // unseen on a line without checksums, for the driver and the instrument alike.
      damaged[Below(count < 4 ? count : 4)] ^= 0x80;
      engine_->Receive(damaged.data(), damaged.size());
      return;
    }
    engine_->Receive(data, count);
  }

  void Collect(std::vector<std::uint8_t>& out) override {
    std::lock_guard lock(mutex_);
    std::vector<std::uint8_t> arrived;
    engine_->Collect(arrived);
    if (kind_ == Kind::NoiseFirst && !arrived.empty()) {
      for (int i = 0; i < 3; ++i) out.push_back(static_cast<std::uint8_t>(0x80 + Below(0x7F)));
      kind_ = Kind::None;
    }
    for (std::uint8_t byte : arrived) {
      if (kind_ == Kind::LostReply) continue;
      if (kind_ == Kind::CutReply) {
        if (keep_ == 0) continue;
        --keep_;
      }
      if ((kind_ == Kind::LostByte || kind_ == Kind::DoubledByte) && answer_bytes_++ == keep_) {
        if (kind_ == Kind::LostByte) continue;
        out.push_back(byte);
      }
      out.push_back(byte);
    }
  }

  std::optional<std::uint64_t> NextArrival() override {
    std::lock_guard lock(mutex_);
    return engine_->NextArrival();
  }

  // The commands since the last call, one a line, each with what was done to its exchange:
  // what a failing session is judged by.
  std::string TakeJournal() {
    std::lock_guard lock(mutex_);
    return std::exchange(journal_, {});
  }

  std::uint64_t exchanges() {
    std::lock_guard lock(mutex_);
    return exchanges_;
  }
  std::uint64_t spoiled() {
    std::lock_guard lock(mutex_);
    return spoiled_;
  }

 private:
  static std::string Printable(const std::uint8_t* data, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count && i < 24; ++i) {
      const char c = static_cast<char>(data[i]);
      text += c >= ' ' && c < 0x7F ? std::string(1, c) : "\\x" + std::to_string(data[i]);
    }
    return count > 24 ? text + "..." : text;
  }

  void Choose(bool transfer) {
    kind_ = Kind::None;
    answer_bytes_ = 0;
    if (std::uniform_real_distribution<double>(0.0, 1.0)(random_) >= share_) return;
    ++spoiled_;
    kind_ = static_cast<Kind>(1 + Below(transfer ? 6 : 4));
    // The byte lost or doubled lies anywhere in a listing or a file (beyond a short one, none).
    keep_ = kind_ == Kind::LostByte || kind_ == Kind::DoubledByte ? Below(700) : Below(40);
  }
  std::size_t Below(std::size_t bound) { return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_); }

  std::mutex mutex_;
  std::shared_ptr<sim::Engine> engine_;
  double share_;
  std::mt19937_64 random_;
  Kind kind_ = Kind::None;
  std::size_t keep_ = 0;          // bytes of a cut reply that still get through; the byte lost or doubled
  std::size_t answer_bytes_ = 0;  // bytes of the answer that have come so far
  std::uint64_t exchanges_ = 0;
  std::uint64_t spoiled_ = 0;
  std::string journal_;
};

}  // namespace testsupport
