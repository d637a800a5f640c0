// Who the instrument says it is: filled by the identification at session start and by GetId.
#pragma once

#include <cstddef>

struct CalibratorIdentity {
  static constexpr std::size_t kFieldSize = 20;  // at most 19 characters and a NUL

  char manufacturer[kFieldSize];
  char model[kFieldSize];
  char serial_number[kFieldSize];
  char firmware_version[kFieldSize];
};
