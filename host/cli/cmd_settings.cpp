// fci settings: the driver settings as stored in the hive, and what the driver makes of them;
// fci settings set NAME VALUE: store one of them, within the range the Driver Properties
// dialog allows.
#include <charconv>
#include <cstdint>
#include <iomanip>
#include <iostream>
#include <string>

#include "fci/fci.h"
#include "host/cli/commands.h"
#include "host/cli/settings_key.h"
#include "platform/registry.h"
#include "platform/task_memory.h"

namespace host {
namespace {

namespace reg = platform::registry;

// The driver's settings as any host sees them: REG_DWORD values under the first class's key,
// read by the driver when a session opens. Retries and RetryTimeoutMs in the ranges of the
// Driver Properties dialog; the dialog has no field for PctMemUsable, a percentage.
struct Setting {
  const char* name;
  bool byte;               // the driver keeps only the low 8 bits
  std::uint32_t fallback;  // the driver's default when the value is not stored
  bool made_by_driver;     // written with its default when the driver makes the key
  std::uint32_t low;
  std::uint32_t high;
  const char* effect;  // when and how a stored value is used
};

constexpr Setting kSettings[] = {
    {"Retries", true, 3, true, 3, 10, "further reads of a reply that has not come; used from the next Open"},
    {"RetryTimeoutMs", false, 1000, true, 100, 5000, "ms between those reads; used from the next Open"},
    {"PctMemUsable", false, 50, true, 0, 100,
     "highest memory use in % for a download; Open works with 50, the Calibrator Properties dialog loads it"},
    {"ReplyDriven", false, 0, false, 0, 1,
     "0: the fixed waits; 1: paced by the replies, the fixed waits as upper bounds; from the next Open"},
};

const Setting* FindSetting(const std::string& name) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (const Setting& setting : kSettings) {
    const std::string known = setting.name;
    if (known.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) same = lower(known[i]) == lower(name[i]);
    if (same) return &setting;  // value names ignore case, as the registry's do
  }
  return nullptr;
}

std::string KeyPath() { return DriverSettingsKeyPath(); }

std::string KeyText() { return "HKEY_CLASSES_ROOT\\" + KeyPath(); }

std::string Shown(const Setting& setting, std::uint32_t value) {
  return std::to_string(setting.byte ? (value & 0xFF) : value);
}

// What the driver's load takes from a stored value: only a REG_DWORD of 4 bytes, a byte
// setting only its low 8 bits.
void ShowRow(const reg::Key* key, const Setting& setting) {
  std::string shown = Shown(setting, setting.fallback);
  std::string source = "not stored: the default";
  if (key != nullptr) {
    std::uint8_t data[8] = {};
    std::uint32_t size = sizeof data;
    std::uint32_t type = reg::kTypeNone;
    const reg::Status status = reg::QueryValue(*key, setting.name, &type, data, size);
    if (status == reg::Status::Ok && type == reg::kTypeDword && size == 4) {
      const std::uint32_t stored = static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
                                   static_cast<std::uint32_t>(data[2]) << 16 |
                                   static_cast<std::uint32_t>(data[3]) << 24;
      shown = Shown(setting, stored);
      source = shown == std::to_string(stored)
                   ? "stored"
                   : "stored as " + std::to_string(stored) + ", of which the driver keeps the low byte";
    } else if (status != reg::Status::NotFound) {
      source = "the default: the stored value is not a 4-byte REG_DWORD and is passed over";
    }
  }
  std::cout << "  " << std::left << std::setw(16) << setting.name << std::setw(6) << shown << source << "\n";
}

int ShowSettings() {
  reg::Key key;
  const reg::Status opened = reg::OpenKey(reg::Root::ClassesRoot, KeyPath(), reg::Access::Query, key);
  if (opened != reg::Status::Ok && opened != reg::Status::NotFound) {
    std::cerr << "fci: cannot read " << KeyText() << " in " << reg::HivePath() << " (" << reg::StatusName(opened)
              << ")\n";
    return 1;
  }
  const reg::Key* stored = opened == reg::Status::Ok ? &key : nullptr;
  std::cout << KeyText() << " in " << reg::HivePath() << ":\n";
  for (const Setting& setting : kSettings) ShowRow(stored, setting);
  std::cout << "\n";
  for (const Setting& setting : kSettings) {
    std::cout << "  " << std::left << std::setw(16) << setting.name << setting.low << " to " << setting.high << ": "
              << setting.effect << "\n";
  }
  return 0;
}

}  // namespace

int SetSetting(const std::string& name, const std::string& value) {
  const Setting* setting = FindSetting(name);
  if (setting == nullptr) {
    std::cerr << "fci: no driver setting \"" << name << "\"; the settings are";
    for (const Setting& known : kSettings) std::cerr << " " << known.name;
    std::cerr << "\n";
    return 1;
  }
  std::uint32_t number = 0;
  const char* end = value.data() + value.size();
  const auto [stop, error] = std::from_chars(value.data(), end, number);
  if (value.empty() || error != std::errc() || stop != end || number < setting->low || number > setting->high) {
    std::cerr << "fci: " << setting->name << " takes a whole number from " << setting->low << " to " << setting->high
              << ", not \"" << value << "\"; nothing was stored\n";
    return 1;
  }
  // One change: a registration beside it (which makes the key anew) comes before or after it.
  reg::Transaction change(reg::Transaction::Kind::Change);
  reg::Status status = change.status();
  reg::Key key;
  if (status == reg::Status::Ok) status = reg::OpenKey(reg::Root::ClassesRoot, KeyPath(), reg::Access::Full, key);
  if (status == reg::Status::NotFound) {
    // A key the driver has not made yet is made as its first load makes it, with its defaults.
    status = reg::CreateKey(reg::Root::ClassesRoot, KeyPath(), key);
    for (const Setting& other : kSettings) {
      if (status == reg::Status::Ok && other.made_by_driver) status = reg::SetDword(key, other.name, other.fallback);
    }
  }
  if (status == reg::Status::Ok) status = reg::SetDword(key, setting->name, number);
  if (status == reg::Status::Ok) status = change.Commit();
  if (status != reg::Status::Ok) {
    std::cerr << "fci: cannot write " << setting->name << " under " << KeyText() << "; nothing was stored: "
              << (reg::HiveFailed(status) ? reg::LastFailure() : std::string(reg::StatusName(status)))
              << (status == reg::Status::Failed ? "; check that this user may write the hive and its folder" : "")
              << "\n";
    return 1;
  }
  std::cout << setting->name << " = " << number << " (" << setting->effect << ")\n";
  return 0;
}

void AddSettingsCommands(CLI::App& app, int& exit_code) {
  CLI::App* settings = app.add_subcommand("settings", "show the driver settings stored in the hive");
  settings->callback([settings, &exit_code] {
    if (settings->get_subcommands().empty()) exit_code = ShowSettings();
  });
  static std::string name;
  static std::string value;
  CLI::App* set = settings->add_subcommand("set", "store one driver setting, e.g. ReplyDriven 1 or Retries 5");
  set->add_option("NAME", name, "Retries, RetryTimeoutMs, PctMemUsable or ReplyDriven")->required();
  set->add_option("VALUE", value, "a whole number within the setting's range")->required();
  set->callback([&exit_code] { exit_code = SetSetting(name, value); });
}

}  // namespace host
