/*
 * Holds the module's texts, each paired with its id, in the table that module_resources.cpp
 * registers and LoadModuleString draws on. Some of them are data and not just display: the channel
 * mnemonics and the loop power flags are written for the instrument, so spelling, case and spacing
 * matter. Equal texts keep separate ids, as with "V" for the volt label and for the voltage
 * channel, so one can change without the other.
 */
#include "resources/module_resources.h"
#include "resources/string_ids.h"

namespace res {

const platform::StringResource kStringTable[] = {
    {kProgressIdentity, "Getting calibrator model, version, and serial number..."},
    {kProgressReadingMemory, "Reading calibrator memory..."},
    {kProgressCountingResults, "Counting number of test results..."},
    {kProgressCountingProcedures, "Counting number of procedures..."},
    {kProgressMemoryUsed, "Getting percentage of memory used..."},
    {kProgressBattery, "Getting the battery voltage..."},
    {kUnknown, "Unknown"},
    {kNone, "NONE"},
    {kUserId, "USER ID"},
    {kDutSerial, "DUT S/N"},
    {kEnter, "Enter"},
    {kEntryOutOfRange, "Entry out of range.\nValue reset to nearest valid value."},
    {kSpan, "SPAN"},
    {kLabelPsi, "psi"},
    {kLabelMmHg, "mmHg"},
    {kLabelInHg, "inHg"},
    {kLabelInH2O20C, "inH2O 20C"},
    {kLabelInH2O4C, "inH2O 4C"},
    {kLabelFtH2O20C, "ftH2O 20C"},
    {kLabelInH2O60F, "inH2O 60F"},
    {kLabelMPa, "MPa"},
    {kLabelKPa, "kPa"},
    {kLabelPa, "Pa"},
    {kLabelBar, "bar"},
    {kLabelMbar, "mbar"},
    {kLabelKgCm2, "kg/cm2"},
    {kLabelMmH2O, "mmH2O"},
    {kLabelTorr, "torr"},
    {kLabelAtm, "atm"},
    {kLabelMilliampere, "mA"},
    {kLabelVolt, "V"},
    {kChannelCurrent, "I"},
    {kChannelVoltage, "V"},
    {kChannelPressure, "PA"},
    {kLoopPowerOff, "0"},
    {kLoopPowerOn, "1"},
};
// Computed from the table, so a new row needs no other change here.
const std::size_t kStringTableSize = sizeof(kStringTable) / sizeof(kStringTable[0]);

}  // namespace res
