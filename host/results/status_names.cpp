/*
 * Turns a status code into its printable name by indexing a fixed table, and formats the bare
 * number for a value the table does not cover.
 */
#include "host/results/status_names.h"

#include <cstdio>

namespace host {
namespace {

const char* const kNames[] = {
    "FCI_OK",
    "FCI_FAILED",
    "FCI_COMM_ERROR",
    "FCI_REVISION_ERROR",
    "FCI_CANCELED",
    "FCI_NOT_SUPPORTED",
    "FCI_ALREADY_OPEN",
    "FCI_WRONG_SESSION",
    "FCI_WRONG_CALIBRATOR",
    "FCI_ERR_IN_RANGE",
    "FCI_ERR_IN_UNITS",
    "FCI_ERR_IN_TYPE",
    "FCI_ERR_IN_MANUAL",
    "FCI_ERR_OUT_RANGE",
    "FCI_ERR_OUT_UNITS",
    "FCI_ERR_OUT_TYPE",
    "FCI_ERR_OUT_MANUAL",
    "FCI_ERR_INOUT",
    "FCI_ERR_RELATION",
    "FCI_ERR_PROBE",
    "FCI_ERR_CJC",
    "FCI_ERR_ENUM",
    "FCI_ERR_RESOURCE",
    "FCI_ERR_TESTPOINT",
    "FCI_ERR_TESTTYPE",
    "FCI_ERR_POWER",
    "FCI_ERR_TAG",
    "FCI_MEM_FULL",
    "FCI_MEM_EMPTY",
    "FCI_MEM_HAS_DATA",
    "FCI_END_OF_UPLOAD",
    "FCI_ERR_DOWNLOAD",
    "FCI_ERR_TAGLENGTH",
    "FCI_ERR_SNLENGTH",
    "FCI_ERR_MAXPOINTS",
    "FCI_END",
};
// Keeps the table as long as the bound in StatusName; two swapped names would still pass, so
// entries must stay in value order.
static_assert(sizeof kNames / sizeof kNames[0] == 36);

}  // namespace

const char* StatusName(tagFCISTATUS status) {
  const auto value = static_cast<long long>(status);
  if (value >= 0 && value < 36) return kNames[value];
  // Each thread has one buffer: its next unknown status overwrites this text, so copy it to keep
  // it.
  thread_local char text[32];
  std::snprintf(text, sizeof text, "FCI_STATUS(%lld)", value);
  return text;
}

}  // namespace host
