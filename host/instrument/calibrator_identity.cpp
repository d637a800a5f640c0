#include "host/instrument/calibrator_identity.h"

#include "host/instrument/upload_call.h"
#include "platform/task_memory.h"

namespace host {

namespace {

std::optional<std::string> Take(LPWSTR& text) {
  std::optional<std::string> value = WideToUtf8(text);
  CoTaskMemFree(text);
  text = nullptr;
  return value;
}

}  // namespace

CalibratorIdentity ReadCalibratorIdentity(InstrumentClient& client, LONG session, tagFCISTATUS& status) {
  LPWSTR manufacturer = nullptr, model = nullptr, serial = nullptr;
  status = FCI_FAILED;
  client.info()->GetId(session, &manufacturer, &model, &serial, &status);
  client.Report("GetId", status);
  CalibratorIdentity identity;
  identity.manufacturer = Take(manufacturer);
  identity.model = Take(model);
  identity.serial = Take(serial);
  // The interface gives no firmware version; the instrument said it on the line as the session
  // opened.
  if (const auto reported = client.watch().Identity()) identity.firmware = reported->firmware;
  return identity;
}

std::string IdentityLine(const CalibratorIdentity& identity) {
  return identity.manufacturer.value_or("-") + " " + identity.model.value_or("-") + ", serial number " +
         identity.serial.value_or("-");
}

}  // namespace host
