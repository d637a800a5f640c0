// A pseudo-terminal for programs that play an instrument on a serial line: the master side
// is ours, the slave device is what a driver opens as its port.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/serial_device.h"

namespace platform {

class Pty {
 public:
  // Creates a pty with its line in raw mode (no echo, no line editing, 8 data bits).
  // On failure returns nullptr and a reason in `error`.
  static std::unique_ptr<Pty> Create(std::string& error);

  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  // The device path a client opens, for example /dev/pts/4.
  const std::string& slave_path() const { return slave_path_; }

  // Waits at most timeout_us microseconds for bytes from the client and reads up to `capacity`
  // of them. Returns the number read: 0 on time-out or when interrupted by a signal, -1 on an
  // error.
  long Read(std::uint8_t* buffer, std::size_t capacity, std::uint64_t timeout_us);

  // Writes all bytes, waiting a short while when the client's queue is full. Bytes that
  // still do not fit are dropped, as on a line nobody listens to. False on an error.
  bool Write(const std::uint8_t* data, std::size_t count);

  // A client that held the port exclusively and was killed leaves the exclusive flag on the
  // device, and every later open but a privileged one is refused, until this side clears it,
  // as a real port is freed when its holder goes. Call between reads: when the flag is set and
  // no client holds the port's lock (flock, which a killed holder's descriptor gave up with it),
  // the flag is cleared. True when it was.
  bool ClearAbandonedExclusive();

  // The baud rate, data bits, parity and stop bits the client last set on its side of the
  // line (9600 8N1 until it sets any). False when they cannot be read.
  bool ClientCharacterFormat(LineSettings& settings) const;

  void Close();

 private:
  Pty(int master, int slave, std::string path) : master_(master), slave_(slave), slave_path_(std::move(path)) {}
  int master_ = -1;
  // Held open by us, so the master does not see a hang-up while no client has the port open.
  int slave_ = -1;
  std::string slave_path_;
};

}  // namespace platform
