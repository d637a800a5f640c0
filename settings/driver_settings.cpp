#include "settings/driver_settings.h"

#include <cstring>
#include <string>

#include "fci/fci.h"
#include "platform/registry.h"
#include "platform/task_memory.h"

namespace {

namespace reg = platform::registry;

// Zero-filled before any code runs, and touched by nobody until the first load.
DriverSettings g_driver_settings{};

bool IsStoredKind(std::int32_t kind) {
  return kind == KindByte || kind == KindInt || kind == KindUInt || kind == KindReal || kind == KindUReal;
}

// "CLSID\{...}\Data" for the class id; false when the id has no text form.
bool SettingsKeyPath(REFCLSID clsid, std::string& path) {
  LPOLESTR wide = nullptr;
  if (FAILED(StringFromCLSID(clsid, &wide)) || wide == nullptr) return false;
  char text[39] = {};  // 38 characters and the NUL
  for (std::size_t i = 0; i + 1 < sizeof text && wide[i] != 0; ++i) text[i] = static_cast<char>(wide[i]);
  CoTaskMemFree(wide);
  path = std::string("CLSID\\") + text + "\\Data";
  return true;
}

void PutField(void* record, const SettingEntry& row, std::uint32_t bits) {
  unsigned char* place = static_cast<unsigned char*>(record) + row.field;
  if (row.kind == KindByte) {
    const auto byte = static_cast<std::uint8_t>(bits);
    std::memcpy(place, &byte, sizeof byte);
  } else if (IsStoredKind(row.kind)) {
    std::memcpy(place, &bits, sizeof bits);  // an integer, or the bit pattern of a float
  }
}

std::uint32_t GetField(const void* record, const SettingEntry& row) {
  const unsigned char* place = static_cast<const unsigned char*>(record) + row.field;
  if (row.kind == KindByte) return *place;
  std::uint32_t bits = 0;
  if (IsStoredKind(row.kind)) std::memcpy(&bits, place, sizeof bits);
  return bits;
}

// Defaults first, then every stored DWORD. False when the key could not be opened.
bool ReadSettings(REFCLSID clsid, const SettingEntry* table, std::size_t rows, void* record) {
  for (std::size_t i = 0; i < rows; ++i) PutField(record, table[i], table[i].default_bits);

  std::string path;
  if (!SettingsKeyPath(clsid, path)) return true;  // no key to create either
  reg::Key key;
  if (reg::OpenKey(reg::Root::ClassesRoot, path, reg::Access::Query, key) != reg::Status::Ok) return false;
  for (std::size_t i = 0; i < rows; ++i) {
    if (!IsStoredKind(table[i].kind)) continue;
    std::uint8_t buffer[1024];
    std::uint32_t size = sizeof buffer;
    std::uint32_t type = reg::kTypeNone;
    // Only a DWORD of exactly four bytes is a number; anything else keeps the default and
    // stays as it is stored.
    if (reg::QueryValue(key, table[i].value_name, &type, buffer, size) != reg::Status::Ok) continue;
    if (type != reg::kTypeDword || size != 4) continue;
    const std::uint32_t bits = static_cast<std::uint32_t>(buffer[0]) | static_cast<std::uint32_t>(buffer[1]) << 8 |
                               static_cast<std::uint32_t>(buffer[2]) << 16 |
                               static_cast<std::uint32_t>(buffer[3]) << 24;
    PutField(record, table[i], bits);
  }
  return true;
}

}  // namespace

void LoadSettings(REFCLSID clsid, const SettingEntry* table, std::size_t rows, void* record) {
  // A key that cannot be opened is created with the defaults.
  if (!ReadSettings(clsid, table, rows, record)) SaveSettings(clsid, table, rows, record);
}

void LoadStoredSettings(REFCLSID clsid, const SettingEntry* table, std::size_t rows, void* record) {
  ReadSettings(clsid, table, rows, record);
}

void SaveSettings(REFCLSID clsid, const SettingEntry* table, std::size_t rows, const void* record) {
  std::string path;
  if (!SettingsKeyPath(clsid, path)) return;
  reg::Key key;
  if (reg::CreateKey(reg::Root::ClassesRoot, path, key) != reg::Status::Ok) return;
  // A failing write is passed over; the other values are still written.
  for (std::size_t i = 0; i < rows; ++i) reg::SetDword(key, table[i].value_name, GetField(record, table[i]));
}

DriverSettings& TheDriverSettings() { return g_driver_settings; }

void LoadDriverSettings() {
  LoadSettings(CLSID_Varek740, SettingsTable, SettingsTableRows, &g_driver_settings);
  LoadStoredSettings(CLSID_Varek740, OptInSettingsTable, OptInSettingsTableRows, &g_driver_settings);
  g_driver_settings.Loaded = 1;
}

void SaveDriverSettings() {
  if (g_driver_settings.Loaded == 0) {
    // Zero here means "never read", not a share anyone chose: a 0 stored would refuse every
    // download into a memory that holds anything once a later load picks it up.
    for (const SettingEntry& row : SettingsTable)
      if (row.field == offsetof(DriverSettings, PctMemUsable))
        LoadStoredSettings(CLSID_Varek740, &row, 1, &g_driver_settings);
  }
  SaveSettings(CLSID_Varek740, SettingsTable, SettingsTableRows, &g_driver_settings);
}
