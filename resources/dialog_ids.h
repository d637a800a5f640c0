// Ids of the module's dialog templates and of their controls. The templates themselves are in
// dialog_templates.cpp.
#pragma once

namespace res {

inline constexpr unsigned kCalibratorPropertiesDialog = 103;
inline constexpr unsigned kWaitDialog = 104;
inline constexpr unsigned kDriverPropertiesDialog = 105;

// Calibrator Properties (103).
namespace calibrator_dlg {
inline constexpr int kOk = 1;
inline constexpr int kHelp = 1012;
inline constexpr int kDriverProperties = 1013;
inline constexpr int kModel = 1005;
inline constexpr int kSerialNumber = 1006;
inline constexpr int kFirmwareVersion = 1007;
inline constexpr int kProcedureCount = 1009;
inline constexpr int kBatteryVoltage = 1010;
inline constexpr int kMemoryUsed = 1011;
inline constexpr int kResultCount = 1014;
}  // namespace calibrator_dlg

// Wait dialog (104).
namespace wait_dlg {
inline constexpr int kText = 1011;
}

// Driver Properties (105).
namespace driver_dlg {
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kHelp = 1013;
inline constexpr int kBaudRate = 1001;
inline constexpr int kRetries = 1002;
inline constexpr int kRetryTimeout = 1003;
inline constexpr int kDataBits = 1004;
inline constexpr int kPctMemUsable = 1005;  // bound, but the dialog has no such control
inline constexpr int kStopBits = 1006;
inline constexpr int kDriverVersion = 1007;
inline constexpr int kParity = 1008;
inline constexpr int kHandshake = 1009;
}  // namespace driver_dlg

}  // namespace res
