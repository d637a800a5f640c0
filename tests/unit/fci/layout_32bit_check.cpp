// Compiled with -m32 only: the header's own static_asserts then check the offsets that hosts
// with 4-byte pointers rely on. These add the ones that differ from a 64-bit build.
#include "fci/fci.h"

static_assert(sizeof(void*) == 4, "compile this file for a 32-bit target");
static_assert(sizeof(tagFCIRESULT) == 448);
static_assert(sizeof(tagFCI_RESULT_PROPORTIONAL) == 440);
static_assert(offsetof(tagFCI_RESULT_PROPORTIONAL, szwAuxEquipManufacturer) == 392);
static_assert(offsetof(tagFCI_RESULT_PROPORTIONAL, szwAuxEquipModel) == 396);
static_assert(offsetof(tagFCI_RESULT_PROPORTIONAL, szwAuxEquipSerialNum) == 400);
static_assert(offsetof(tagFCI_RESULT_PROPORTIONAL, dAmbientTemperature) == 408);
static_assert(offsetof(tagFCI_RESULT_PROPORTIONAL, nAmbientTemperatureUnits) == 416);
static_assert(offsetof(tagFCI_RESULT_PROPORTIONAL, TestDate) == 420);
// A double is 4-aligned on its own in i386 records: the proportional result must not be.
static_assert(alignof(tagFCIRESULT) == 8);
