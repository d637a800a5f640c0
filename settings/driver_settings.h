// The driver's communication settings: one record per loaded module, shared by every driver
// object and dialog. Three of its fields persist as REG_DWORD values under
// HKEY_CLASSES_ROOT\CLSID\{class id}\Data; the others are display values that opening a
// session fills in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fci/com_base.h"

struct DriverSettings {
  char DriverVersion[20];        // "ProductVersion" of the version block
  std::int32_t BaudRate;         // shown only; the port always opens at 9600
  std::int32_t DataBits;         // shown only
  std::int32_t StopBits;         // shown only
  char Parity[20];               // shown only
  char Handshake[20];            // shown only
  std::uint8_t Retries;          // further reads of a reply that has not come
  std::uint32_t RetryTimeoutMs;  // ms, wait between those reads
  std::uint32_t PctMemUsable;    // %, highest memory use at which a download is accepted
  std::uint32_t ReplyDriven;     // 1: exchanges paced by the replies, the fixed waits as bounds
  std::uint32_t Loaded;          // nonzero once LoadDriverSettings has filled the persistent fields
};

// How a value is held in a record. The settings table and the dialog binding tables share
// these codes.
enum FieldKind : std::int32_t {
  KindByte = 1,    // unsigned 8-bit integer
  KindInt = 2,     // signed 32-bit integer
  KindUInt = 3,    // unsigned 32-bit integer
  KindReal = 4,    // 32-bit IEEE real
  KindUReal = 5,   // 32-bit IEEE real, entered without a sign
  KindCheck = 6,   // 32-bit integer, a check box state
  KindChoice = 7,  // 32-bit integer, the item data of a list entry
  KindText = 8,    // character buffer, zero-terminated
  KindCount = 9,   // unsigned 32-bit integer, shown only
};

// One persistent field: its registry value name, how it is held, its default and where it
// lives in the record. Only KindByte, KindInt, KindUInt, KindReal and KindUReal rows are
// loaded; the default is read as the kind says (the low byte, the integer, or the bit
// pattern of a float).
struct SettingEntry {
  const char* value_name;
  std::int32_t kind;  // a FieldKind
  std::uint32_t default_bits;
  std::size_t field;  // offset of the field in the record
};

inline constexpr SettingEntry SettingsTable[] = {
    {"Retries", KindByte, 3, offsetof(DriverSettings, Retries)},
    {"RetryTimeoutMs", KindUInt, 1000, offsetof(DriverSettings, RetryTimeoutMs)},
    {"PctMemUsable", KindUInt, 50, offsetof(DriverSettings, PctMemUsable)},
};
inline constexpr std::size_t SettingsTableRows = sizeof SettingsTable / sizeof SettingsTable[0];

// Settings a user opts into. They are read with the others but never written by a load or by
// the Driver Properties dialog, so an absent value means exactly the default behaviour and the
// key holds what it always held until someone sets one.
inline constexpr SettingEntry OptInSettingsTable[] = {
    {"ReplyDriven", KindUInt, 0, offsetof(DriverSettings, ReplyDriven)},
};
inline constexpr std::size_t OptInSettingsTableRows = sizeof OptInSettingsTable / sizeof OptInSettingsTable[0];

// Fills the record's fields from the table's defaults and then from the registry. A missing
// key is created with the defaults. Nothing is reported.
void LoadSettings(REFCLSID clsid, const SettingEntry* table, std::size_t rows, void* record);
// The same without ever writing: a missing key or value leaves the default.
void LoadStoredSettings(REFCLSID clsid, const SettingEntry* table, std::size_t rows, void* record);
// Writes the record's fields to the registry as REG_DWORD values. Nothing is reported.
void SaveSettings(REFCLSID clsid, const SettingEntry* table, std::size_t rows, const void* record);

// The module's record; all zero until the first load.
DriverSettings& TheDriverSettings();
// Load and save of TheDriverSettings() under the Varek740 class id, which all four classes
// share. The load also reads the opt-in settings; the save writes only SettingsTable. A record
// that no load has filled yet has no usable-memory share of its own (the Driver Properties
// dialog can be run before any session): its save takes the stored share, or the default,
// into the record first instead of writing 0 over it.
void LoadDriverSettings();
void SaveDriverSettings();
