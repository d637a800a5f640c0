// The help file of both property dialogs: HelpFileName in the directory of the module file.
// The file is not part of this program; without it the help calls find nothing.
#pragma once

#include <cstdint>

inline constexpr const char HelpFileName[] = "HVC740.hlp";
inline constexpr std::uintptr_t kCalibratorPropertiesHelpContext = 23;
inline constexpr std::uintptr_t kDriverPropertiesHelpContext = 24;

// The module's directory followed by HelpFileName, determined on first use and kept.
const char* HelpFilePath();
