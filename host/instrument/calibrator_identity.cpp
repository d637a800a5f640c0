/*
 * Gathers who the calibrator is and which driver serves it, from three sources: the driver's
 * GetId, the identity reply watched on the line, and the version block of the driver's module
 * file. Values that could not be had stay empty optionals, and IdentityLine turns those into
 * dashes.
 */
#include "host/instrument/calibrator_identity.h"

#include <vector>

#include "host/instrument/upload_call.h"
#include "platform/activation.h"
#include "platform/resources.h"
#include "platform/task_memory.h"

namespace host {

namespace {

// Converts before freeing, then nulls the caller's pointer so that the freed text cannot be used
// again. CoTaskMemFree accepts null, so a text the driver never set needs no test.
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

// Goes from class name to class id to module path to version block; a step that fails gives an
// empty result. It needs no session.
std::optional<std::string> DriverVersion(const InstrumentClient& client) {
  CLSID clsid{};
  std::string path;
  if (!platform::ResolveClass(client.options().class_name, clsid).ok() || !platform::ServerPathOf(clsid, path).ok())
    return std::nullopt;
  const std::uint32_t size = platform::VersionInfoSize(path.c_str());
  if (size == 0) return std::nullopt;
  std::vector<unsigned char> block(size);
  if (!platform::GetVersionInfo(path.c_str(), size, block.data())) return std::nullopt;
  const char* value = nullptr;
  std::uint32_t length = 0;
  // Only the 040904b0 string table is asked, so a version stored under another language gives an
  // empty result.
  if (!platform::QueryVersionValue(block.data(), "\\StringFileInfo\\040904b0\\ProductVersion", &value, &length) ||
      value == nullptr)
    return std::nullopt;
  // The block comes from a file: the value ends at its NUL or its stated length, whichever is first.
  std::string version;
  // For example, a stated length of 6 over "1.2", a NUL and two more characters gives "1.2".
  for (std::uint32_t i = 0; i < length && value[i] != '\0'; ++i) version += value[i];
  return version;
}

// With only the manufacturer M known, the line reads "M -, serial number -".
std::string IdentityLine(const CalibratorIdentity& identity) {
  return identity.manufacturer.value_or("-") + " " + identity.model.value_or("-") + ", serial number " +
         identity.serial.value_or("-");
}

}  // namespace host
