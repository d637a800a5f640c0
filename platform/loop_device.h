// The in-memory loop device: connects the driver to a peer in the same process (the
// simulator engine, or a scripted peer in a test) on the process clock. The device keeps
// the real time-out behaviour of a port: a read waits, on the clock, for bytes the peer
// has scheduled, and gives up when its time-outs pass.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/serial_device.h"

namespace platform {

// The far end of a loop device. All calls come with the device's lock held, one at a time.
class LoopPeer {
 public:
  virtual ~LoopPeer() = default;
  // Bytes the driver wrote, arriving now (platform::now_ms()).
  virtual void Receive(const std::uint8_t* data, std::size_t count) = 0;
  // Appends to `out` every byte that has arrived at the driver's end by now, in order.
  virtual void Collect(std::vector<std::uint8_t>& out) = 0;
  // When the next byte not yet arrived will arrive, if the peer has one scheduled.
  virtual std::optional<std::uint64_t> NextArrival() = 0;
};

struct LoopOptions {
  bool interval_timeouts = true;  // whether the device reports interval time-out support
  bool fail_reads = false;        // every read call fails, as a port whose driver errs
  // Read calls that work before every later one fails, as an adapter pulled out mid-read.
  std::optional<unsigned> fail_reads_after = std::nullopt;
  bool fail_writes = false;
  bool fail_settings = false;  // settings are refused
};

// Attaches a peer to a port name ("COM1"), so that OpenSerialPort of that name opens a loop
// device to it. Attaching nullptr detaches. The peer is shared with every device opened on it.
void AttachLoopPeer(const std::string& port_name, std::shared_ptr<LoopPeer> peer, LoopOptions options = {});
void DetachAllLoopPeers();

// A loop device to a peer, without going through a port name.
std::unique_ptr<SerialDevice> MakeLoopDevice(std::shared_ptr<LoopPeer> peer, LoopOptions options = {});

}  // namespace platform
