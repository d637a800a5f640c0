// The instrument's identity, memory use and battery, asked one query at a time.
#include <algorithm>
#include <cstring>

#include "link/calibrator_identity.h"
#include "link/cursor_wait.h"
#include "link/instrument_link.h"
#include "link/port_lock.h"
#include "link/text_scan.h"
#include "resources/module_resources.h"
#include "resources/string_ids.h"

namespace {

constexpr std::uint32_t kIdentityWaitMs = 100;
constexpr std::uint32_t kSerialWaitMs = 100;
constexpr std::uint32_t kMemoryWaitMs = 1000;
constexpr std::uint32_t kBatteryWaitMs = 100;

void SetUnknown(char* buffer, int capacity) { res::LoadModuleString(res::kUnknown, buffer, capacity); }

}  // namespace

// After LinkCommError the structure is not blank: the manufacturer already holds the unknown text,
// and a model read before the serial number failed stays in place.
LinkResult CInstrumentLink::Identify(CalibratorIdentity* identity) {
  if (identity == nullptr) {
    PulseCursor();
    return LinkFailed;
  }
  PortExchange exchange;  // both queries in one go, so the serial number matches the model
  std::memset(identity, 0, sizeof *identity);
  constexpr int kField = static_cast<int>(CalibratorIdentity::kFieldSize);
  SetUnknown(identity->manufacturer, kField);
  if (!QueryModelAndVersion(identity->model, kField, identity->firmware_version, kField) ||
      !QuerySerialNumber(identity->serial_number, kField)) {
    PulseCursor();
    return LinkCommError;
  }
  const char* model = identity->model;
  // The numbers match anywhere in the model text; when none is found, the manufacturer keeps the
  // unknown text set above.
  if (std::strstr(model, "740") != nullptr || std::strstr(model, "410") != nullptr ||
      std::strstr(model, "430") != nullptr) {
    std::strcpy(identity->manufacturer, "Varek");
  }
  // Checked second, so it wins when a model names both families.
  if (std::strstr(model, "520") != nullptr) std::strcpy(identity->manufacturer, "Tormalind");
  PulseCursor();
  return LinkOk;
}

// True means that an "RI=" reply came, not that both fields were found: a field that can't be cut
// out of the reply keeps the unknown text.
bool CInstrumentLink::QueryModelAndVersion(char* model, int model_capacity, char* version, int version_capacity) {
  if (model == nullptr || version == nullptr || model_capacity <= 0 || version_capacity <= 0) return false;
  // Identify already holds the exchange on this thread; the lock is re-entrant, so taking it again
  // does not block.
  PortExchange exchange;
  std::memset(model, 0, static_cast<std::size_t>(model_capacity));
  std::memset(version, 0, static_cast<std::size_t>(version_capacity));
  SetUnknown(model, model_capacity);
  SetUnknown(version, version_capacity);

  PulseCursor();
  std::uint32_t code = 0;
  if (Query("RI?", kIdentityWaitMs, &code) != LinkOk) return false;
  if (reply_[0] == '\0') RetryReads();
  // Ends the reply inside its buffer, so that strstr cannot run past it.
  reply_[kReplySize - 1] = '\0';
  const char* last = reply_ + kReplySize - 1;
  const char* cursor = std::strstr(reply_, "RI=");
  if (cursor == nullptr) return false;

  ScanForward(cursor, '=', last);
  const char* model_start = cursor + 1;
  const char* comma = model_start;
  ScanForward(comma, ',', last);
  // The bound is tested before the character is read, so a scan that ended past the last byte does
  // not read outside the reply.
  if (comma > last || *comma != ',') return true;  // no comma: both stay "Unknown"

  // The range ends on the character before the comma: "RI=740,2.05" followed by a carriage return
  // gives the model "740" and, further down, the version "2.05".
  if (!CopyRange(model, static_cast<std::size_t>(model_capacity), model_start, comma - 1)) return false;
  model[model_capacity - 1] = '\0';

  const char* version_start = comma + 1;
  const char* end = version_start;
  ScanToLineEnd(end, last);
  if (end <= last && (*end == '\r' || *end == '\n')) {
    CopyRange(version, static_cast<std::size_t>(version_capacity), version_start, end - 1);
    // In checksum mode the version ends at its first colon, so "2.05:7C" becomes "2.05".
    if (checksum_mode_ != 0) {
      if (char* colon = std::strchr(version, ':'); colon != nullptr) *colon = '\0';
    }
  }
  return true;
}

// Succeeds only when the query works, the reply contains `key` and a value can be extracted; after
// any other outcome of the query the buffer holds the unknown text.
bool CInstrumentLink::QueryValue(const char* command, std::uint32_t wait_ms, const char* key, char* buffer,
                                 int capacity, bool clear_all) {
  PulseCursor();
  if (buffer == nullptr || capacity <= 0) return false;
  PortExchange exchange;
  // Without `clear_all` at most four bytes are zeroed: of a 16-byte buffer the last 12 keep their
  // old content, while a 2-byte buffer is cleared whole.
  std::memset(
      buffer, 0,
      clear_all ? static_cast<std::size_t>(capacity) : std::min<std::size_t>(4, static_cast<std::size_t>(capacity)));
  std::uint32_t code = 0;
  if (Query(command, wait_ms, &code) == LinkOk) {
    if (reply_[0] == '\0') RetryReads();
    reply_[kReplySize - 1] = '\0';
    if (std::strstr(reply_, key) != nullptr && ExtractValue(buffer, capacity)) return true;
  }
  SetUnknown(buffer, capacity);
  return false;
}

bool CInstrumentLink::QuerySerialNumber(char* buffer, int capacity) {
  return QueryValue("SN?", kSerialWaitMs, "SN=", buffer, capacity, false);
}

bool CInstrumentLink::QueryMemoryUsed(char* buffer, int capacity) {
  return QueryValue("MS?", kMemoryWaitMs, "MS=", buffer, capacity, false);
}

bool CInstrumentLink::QueryBattery(char* buffer, int capacity) {
  return QueryValue("RB?", kBatteryWaitMs, "RB=", buffer, capacity, true);
}
