/*
 * Translates between termios records and the plain line settings of a serial device. One table
 * pairs baud rates with speed codes and is searched in both directions, so a rate missing from it
 * is unknown either way. Reading a format back uses that table for the speed and decodes the
 * control flags for the rest.
 */
#include "platform/termios_line.h"

namespace platform::internal {
namespace {

struct SpeedEntry {
  std::uint32_t baud;
  speed_t speed;
};

constexpr SpeedEntry kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

}  // namespace

std::optional<speed_t> SpeedFor(std::uint32_t baud) {
  for (const SpeedEntry& e : kSpeeds) {
    if (e.baud == baud) return e.speed;
  }
  return std::nullopt;
}

std::uint32_t BaudFor(speed_t speed) {
  for (const SpeedEntry& e : kSpeeds) {
    if (e.speed == speed) return e.baud;
  }
  return 0;
}

void ReadCharacterFormat(const termios& tio, LineSettings& s) {
  // Only the output speed is read, so a different input speed does not show in the result.
  s.baud_rate = BaudFor(::cfgetospeed(&tio));
  switch (tio.c_cflag & CSIZE) {
    case CS5: s.data_bits = 5; break;
    case CS6: s.data_bits = 6; break;
    case CS7: s.data_bits = 7; break;
    default: s.data_bits = 8; break;
  }
  // PARENB gates the other two bits. Once it is set, CMSPAR chooses the fixed parities, and PARODD
  // then picks Mark over Space or Odd over Even.
  if ((tio.c_cflag & PARENB) == 0) {
    s.parity = Parity::None;
  } else if ((tio.c_cflag & CMSPAR) != 0) {
    s.parity = (tio.c_cflag & PARODD) != 0 ? Parity::Mark : Parity::Space;
  } else {
    s.parity = (tio.c_cflag & PARODD) != 0 ? Parity::Odd : Parity::Even;
  }
  if ((tio.c_cflag & CSTOPB) == 0) {
    s.stop_bits = StopBits::One;
  } else {
    // With five data bits the UART sends one and a half stop bits for CSTOPB.
    s.stop_bits = s.data_bits == 5 ? StopBits::OnePointFive : StopBits::Two;
  }
}

}  // namespace platform::internal
