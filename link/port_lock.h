// Serialises whole instrument exchanges on the one serial port. Driver objects on different
// threads share the port; without this, one object's command could purge another's reply or
// read it as its own. An exchange is everything from the command to the reply it waits for
// (a procedure transfer with its two error-register reads, a file request with its bulk read,
// a directory read); hold a PortExchange for that whole span. The lock is re-entrant, so an
// exchange may be built from smaller ones on the same thread.
#pragma once

#include <mutex>

std::recursive_mutex& PortExchangeMutex();

class PortExchange {
 public:
  PortExchange() : lock_(PortExchangeMutex()) {}
  PortExchange(const PortExchange&) = delete;
  PortExchange& operator=(const PortExchange&) = delete;

 private:
  std::lock_guard<std::recursive_mutex> lock_;
};
