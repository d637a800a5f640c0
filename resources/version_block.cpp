/*
 * Holds the module's version both as numbers and as text, and the two must be changed together.
 */
#include "resources/module_resources.h"

namespace res {

namespace {
// ProductVersion also goes into the 20-byte DriverVersion setting; "1, 3, 12, 0" takes 11
// characters and the NUL.
const platform::VersionString kVersionStrings[] = {
    {"CompanyName", "Varek"},           {"FileDescription", "Varek HVC 740 Field Calibrator Interface"},
    {"FileVersion", "1, 3, 12, 0"},     {"InternalName", "HVC740"},
    {"OriginalFilename", "HVC740.DLL"}, {"ProductName", "Varek HVC 740 Field Calibrator Interface"},
    {"ProductVersion", "1, 3, 12, 0"},
};
}  // namespace

const platform::VersionBlock kVersionBlock = {
    {1, 3, 12, 0}, {1, 3, 12, 0}, "040904b0", kVersionStrings, sizeof(kVersionStrings) / sizeof(kVersionStrings[0]),
};

}  // namespace res
