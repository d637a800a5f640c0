// The procedure transfer: the MD command with the whole text in one write, then the error
// register tells whether the instrument stored it.
#include <cstring>
#include <limits>
#include <memory>

#include "link/cursor_wait.h"
#include "link/instrument_link.h"
#include "link/port_lock.h"
#include "platform/failure_points.h"

namespace {

constexpr char kPrefix[] = "#MD=";
constexpr std::size_t kPrefixLength = sizeof kPrefix - 1;
// Room after the text for the colon, the checksum digits, the carriage return and the zero.
constexpr std::size_t kTrailerRoom = 20;
// The instrument needs this long to store a procedure before its register tells the outcome.
constexpr std::uint32_t kStoreWaitMs = 3000;
// Error register bits of a full memory: no room for the bytes, no free file slot.
constexpr std::uint32_t kMemoryFullBits = 0x0400 | 0x0800;

}  // namespace

tagFCISTATUS CInstrumentLink::SendProcedure(const char* text) {
  if (!TheSerialPort().IsOpen()) return FCI_COMM_ERROR;
  if (text == nullptr) return FCI_FAILED;
  PulseCursor();

  const std::size_t text_length = std::strlen(text);
  if (text_length > static_cast<std::size_t>(std::numeric_limits<int>::max()) - kPrefixLength - kTrailerRoom) {
    return FCI_FAILED;
  }
  const std::size_t size = kPrefixLength + text_length + kTrailerRoom;
  std::unique_ptr<char[]> command(platform::NewZeroedArrayOrNull<char>(size));
  if (!command) return FCI_FAILED;

  // The write, the instrument's store time and the register reads around it are one exchange:
  // another object's command in between would purge or take the reply.
  PortExchange exchange;
  QueryErrorStatus();  // clears the register; its answer says nothing about this transfer

  // "#MD=", the text (quotation marks and carriage returns of its own included), in checksum
  // mode ":" and the two digits over all before them, then the carriage return.
  std::size_t length = 0;
  std::memcpy(command.get(), kPrefix, kPrefixLength);
  length += kPrefixLength;
  std::memcpy(command.get() + length, text, text_length);
  length += text_length;
  if (ChecksumMode() != 0) {
    command[length++] = ':';
    char checksum[4] = {};
    if (!ComputeChecksum(command.get(), size, checksum, sizeof checksum)) return FCI_FAILED;
    const std::size_t digits = std::strlen(checksum);
    std::memcpy(command.get() + length, checksum, digits);
    length += digits;
  }
  command[length++] = '\r';

  if (SendRaw(command.get(), static_cast<int>(length)) != LinkOk) return FCI_COMM_ERROR;
  SettleAfter(kStoreWaitMs, Rest::Dropped);
  QueryErrorStatus();

  // Nothing, or something that is no answer of the register (a reply cut short by the line
  // before its "RE="), cannot say the procedure was stored.
  if (Reply()[0] == '\0' || !RegisterAnswered()) return FCI_COMM_ERROR;
  std::uint32_t code = 0;
  if (ParseErrorReply(&code) == RegisterClear) return FCI_OK;
  if ((code & kMemoryFullBits) != 0) return FCI_MEM_FULL;
  return FCI_COMM_ERROR;  // any other error, or an error reply cut short
}
