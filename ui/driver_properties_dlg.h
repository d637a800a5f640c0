// The Driver Properties dialog (template 105): the driver's version and the fixed line
// parameters, and the two persistent communication settings, edited directly in the module's
// shared DriverSettings record. OK checks both against their ranges and saves them.
#pragma once

#include "platform/dialogs.h"
#include "ui/field_binding.h"

inline constexpr int DriverPropertiesRows = 9;
extern const FieldBinding DriverPropertiesBindings[DriverPropertiesRows];

// Ranges accepted on OK, both bounds included.
inline constexpr unsigned kMinRetries = 3, kMaxRetries = 10;
inline constexpr unsigned kMinRetryTimeoutMs = 100, kMaxRetryTimeoutMs = 5000;

class CDriverPropertiesDlg {
 public:
  // Runs the dialog modally, owned by `owner`; the dialog's result.
  platform::MessageResult Run(platform::WindowHandle owner);

 private:
  static platform::MessageResult Procedure(platform::WindowHandle window, unsigned message, platform::WParam wparam,
                                           platform::LParam lparam);
  platform::MessageResult Handle(unsigned message, platform::WParam wparam);
  void Ok();

  platform::WindowHandle window_ = nullptr;
};

// Runs the dialog owned by the calling thread's active window; its result is not used.
void ShowDriverProperties();
