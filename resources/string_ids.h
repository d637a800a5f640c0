// Ids of the module's string resources. The texts are in string_table.cpp; what reaches the
// instrument and what result files hold are exactly those texts.
#pragma once

namespace res {

// Progress texts of the wait dialog.
inline constexpr unsigned kProgressIdentity = 101;
inline constexpr unsigned kProgressReadingMemory = 102;
inline constexpr unsigned kProgressCountingResults = 103;
inline constexpr unsigned kProgressCountingProcedures = 104;
inline constexpr unsigned kProgressMemoryUsed = 105;
inline constexpr unsigned kProgressBattery = 106;

inline constexpr unsigned kUnknown = 107;
inline constexpr unsigned kNone = 108;
inline constexpr unsigned kUserId = 109;
inline constexpr unsigned kDutSerial = 110;
inline constexpr unsigned kEnter = 111;
inline constexpr unsigned kEntryOutOfRange = 112;
inline constexpr unsigned kSpan = 113;

// Unit labels.
inline constexpr unsigned kLabelPsi = 10004;
inline constexpr unsigned kLabelMmHg = 10006;
inline constexpr unsigned kLabelInHg = 10008;
inline constexpr unsigned kLabelInH2O20C = 10010;
inline constexpr unsigned kLabelInH2O4C = 10012;
inline constexpr unsigned kLabelFtH2O20C = 10014;
inline constexpr unsigned kLabelInH2O60F = 10015;
inline constexpr unsigned kLabelMPa = 10016;
inline constexpr unsigned kLabelKPa = 10018;
inline constexpr unsigned kLabelPa = 10020;
inline constexpr unsigned kLabelBar = 10022;
inline constexpr unsigned kLabelMbar = 10024;
inline constexpr unsigned kLabelKgCm2 = 10026;
inline constexpr unsigned kLabelMmH2O = 10028;
inline constexpr unsigned kLabelTorr = 10030;
inline constexpr unsigned kLabelAtm = 10032;
inline constexpr unsigned kLabelMilliampere = 10034;
inline constexpr unsigned kLabelVolt = 10036;

// Instrument channel mnemonics.
inline constexpr unsigned kChannelCurrent = 10072;
inline constexpr unsigned kChannelVoltage = 10076;
inline constexpr unsigned kChannelPressure = 10078;

// Loop power flag of a procedure.
inline constexpr unsigned kLoopPowerOff = 10090;
inline constexpr unsigned kLoopPowerOn = 10092;

}  // namespace res
