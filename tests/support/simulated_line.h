// The module's serial port opened on COM1 to a simulated instrument (or any other loop peer),
// on virtual time: the part that the fixtures of the link, driver, download and upload tests
// share. Each fixture adds what its own area needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fci/fci.h"
#include "settings/driver_settings.h"
#include "link/serial_port.h"
#include "platform/clock.h"
#include "platform/loop_device.h"
#include "sim/engine.h"

namespace testsupport {

// A sound instrument that is already in remote mode, as during a session.
inline sim::InstrumentConfig InSession() {
  sim::InstrumentConfig config;
  config.remote = true;
  return config;
}

// Closes the module's port and puts `peer` behind COM1, reached through a device with
// `options`. The port is left closed.
inline void PlugIn(std::shared_ptr<platform::LoopPeer> peer, platform::LoopOptions options = {}) {
  TheSerialPort().ClosePort();
  platform::AttachLoopPeer("COM1", std::move(peer), options);
}

// Opens the module's port on COM1 at the session's line mode, with `retries` further reads of
// a reply 1000 ms apart.
inline bool OpenPort(std::uint8_t retries = 3) { return TheSerialPort().OpenPort(1, "9600,N,8,1", retries, 1000); }

// The link's count of retries as the default settings give it; the module's settings record is
// all zero until a session loads it.
inline void UseDefaultRetries() { TheDriverSettings().Retries = 3; }

// Paces the link by the replies, as the ReplyDriven setting does, for the object's lifetime.
class PacedByReplies {
 public:
  PacedByReplies() { TheDriverSettings().ReplyDriven = 1; }
  ~PacedByReplies() { TheDriverSettings().ReplyDriven = 0; }
  PacedByReplies(const PacedByReplies&) = delete;
  PacedByReplies& operator=(const PacedByReplies&) = delete;
};

// Stores the ReplyDriven setting as `fci settings set` does; the next Open loads it.
inline void StoreReplyDriven(std::uint32_t value) {
  DriverSettings record{};
  record.ReplyDriven = value;
  SaveSettings(CLSID_Varek740, OptInSettingsTable, OptInSettingsTableRows, &record);
}

// Closes the port and takes every peer off the line.
inline void Unplug() {
  TheSerialPort().ClosePort();
  platform::DetachAllLoopPeers();
}

// Passes everything through to a simulated instrument; a peer that wants to see what the
// driver wrote overrides Receive and passes the bytes on.
class PassThrough : public platform::LoopPeer {
 public:
  explicit PassThrough(std::shared_ptr<sim::Engine> engine) : engine_(std::move(engine)) {}

  void Receive(const std::uint8_t* data, std::size_t count) override { engine_->Receive(data, count); }
  void Collect(std::vector<std::uint8_t>& out) override { engine_->Collect(out); }
  std::optional<std::uint64_t> NextArrival() override { return engine_->NextArrival(); }

 private:
  std::shared_ptr<sim::Engine> engine_;
};

// Keeps every write call of the driver on the way to the instrument, so that a test can see
// exactly what went out and in how many writes.
class WireTap final : public PassThrough {
 public:
  using PassThrough::PassThrough;

  void Receive(const std::uint8_t* data, std::size_t count) override {
    if (data != nullptr) {
      writes_.emplace_back(reinterpret_cast<const char*>(data), count);
      written_.append(writes_.back());
    } else {
      writes_.emplace_back();
    }
    PassThrough::Receive(data, count);
  }

  // Every byte written, in order.
  const std::string& written() const { return written_; }
  // Writes whose bytes begin with `prefix`.
  std::vector<std::string> WritesStartingWith(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& write : writes_) {
      if (write.rfind(prefix, 0) == 0) found.push_back(write);
    }
    return found;
  }
  void Forget() {
    writes_.clear();
    written_.clear();
  }

 private:
  std::vector<std::string> writes_;
  std::string written_;
};

// A fixture's virtual clock, built before anything the fixture adds (the engine reads the
// clock) and gone after it.
class SimulatedLine {
 protected:
  // Virtual milliseconds that `action` took.
  template <typename Action>
  std::uint64_t Elapsed(Action&& action) {
    const std::uint64_t start = platform::now_ms();
    action();
    return platform::now_ms() - start;
  }

  platform::ScopedVirtualClock clock_;
};

}  // namespace testsupport
