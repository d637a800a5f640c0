#include "link/port_lock.h"

std::recursive_mutex& PortExchangeMutex() {
  static std::recursive_mutex mutex;  // one port per module, so one lock
  return mutex;
}
