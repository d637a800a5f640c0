/*
 * Lists the module's classes and wraps the list in one ClassTable, built on the first call and
 * shared by later callers. The rows differ in class id and names but use the same creation
 * routine.
 */
#include "module/module_classes.h"

#include "fci/fci.h"

namespace com {
namespace {

ClassEntry g_classes[] = {
    {&CLSID_Varek740, CreateDriverInstance, "Varek740", "Varek.HVC740.1", "Varek.HVC740", "Varek HVC 740 Calibrator"},
    {&CLSID_Varek410, CreateDriverInstance, "Varek410", "Varek.HVC410.1", "Varek.HVC410", "Varek HVC 410 Calibrator"},
    {&CLSID_Varek430, CreateDriverInstance, "Varek430", "Varek.HVC430.1", "Varek.HVC430", "Varek HVC 430 Calibrator"},
    {&CLSID_TormalindQ520, CreateDriverInstance, "TormalindQ520", "TormalindQ520.1", "TormalindQ520",
     "Tormalind Q520 Calibrator"},
};

}  // namespace

ClassTable& TheClassTable() {
  static ClassTable table(g_classes, sizeof g_classes / sizeof g_classes[0]);
  return table;
}

}  // namespace com
