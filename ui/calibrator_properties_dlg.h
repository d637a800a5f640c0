// The Calibrator Properties dialog (template 103): a read-only summary of the connected
// instrument, gathered from it when the dialog starts while the wait dialog says which query
// is running. From it the user opens the Driver Properties dialog or the help file.
#pragma once

#include <cstdint>

#include "link/instrument_link.h"
#include "platform/dialogs.h"
#include "ui/field_binding.h"

// What the dialog shows; every text is as the instrument sent it, "Unknown" when a query failed.
struct CalibratorProperties {
  char model[20];
  char firmware_version[20];
  char serial_number[20];
  char memory_used[20];
  std::uint32_t procedure_count;
  std::uint32_t result_count;  // as-found result files
  char battery_voltage[20];
};

inline constexpr int CalibratorPropertiesRows = 7;
extern const FieldBinding CalibratorPropertiesBindings[CalibratorPropertiesRows];

class CCalibratorPropertiesDlg {
 public:
  // Clears the record and reloads the driver settings from the registry, so that the link's
  // retries and the Driver Properties dialog reflect what is stored.
  explicit CCalibratorPropertiesDlg(CInstrumentLink* link);

  // Runs the dialog modally, owned by `owner`; the dialog's result.
  platform::MessageResult Run(platform::WindowHandle owner);
  // Fills the record from the instrument behind the wait dialog. A failed query never stops
  // the sequence.
  void GatherProperties();
  const CalibratorProperties& Record() const { return record_; }

 private:
  static platform::MessageResult Procedure(platform::WindowHandle window, unsigned message, platform::WParam wparam,
                                           platform::LParam lparam);
  platform::MessageResult Handle(unsigned message, platform::WParam wparam);

  platform::WindowHandle window_ = nullptr;
  CInstrumentLink* link_;
  CalibratorProperties record_;
};
