/*
 * Turns a driver status into words by searching a fixed table from top to bottom, with one general
 * sentence for a status that is not in it. StatusText takes its sentence from StatusSentence and
 * adds the status name on request. Other code sets these sentences inside longer lines, so they
 * start in lower case and end without a full stop.
 */
#include "host/instrument/status_text.h"

#include "host/results/status_names.h"

namespace host {
namespace {

// The sentence points to a string literal, so it stays valid for the whole run and can be handed
// out without a copy.
struct StatusLine {
  tagFCISTATUS status;
  const char* sentence;
};

// The order of the rows does not matter as long as each status has one row; with two, the first
// would win. The limits in the sentences (20 and 24 characters, 21 points) are plain text and do
// not follow a constant.
constexpr StatusLine kSentences[] = {
    {FCI_OK, "done"},
    {FCI_FAILED, "the driver could not do it: a record was missing or the instrument refused the command"},
    {FCI_COMM_ERROR, "no usable answer came from the instrument"},
    {FCI_REVISION_ERROR, "the instrument's firmware is older than this driver works with"},
    {FCI_CANCELED, "cancelled"},
    {FCI_NOT_SUPPORTED, "the driver does not support this"},
    {FCI_ALREADY_OPEN, "a session is already open on this driver object"},
    {FCI_WRONG_SESSION, "the session is not open (or no longer)"},
    {FCI_WRONG_CALIBRATOR, "the instrument attached is not the one the session was opened with"},
    {FCI_ERR_IN_RANGE, "the input range is beyond what the instrument can apply"},
    {FCI_ERR_IN_UNITS, "the input unit is not one the instrument knows"},
    {FCI_ERR_IN_TYPE, "the instrument can apply only a pressure or an electrical input"},
    {FCI_ERR_IN_MANUAL, "an input set by hand cannot be run by the instrument"},
    {FCI_ERR_OUT_RANGE, "the output range is beyond what the instrument can measure"},
    {FCI_ERR_OUT_UNITS, "the output unit is not one the instrument knows"},
    {FCI_ERR_OUT_TYPE, "the instrument can measure only a pressure or an electrical output"},
    {FCI_ERR_OUT_MANUAL, "an output read by hand cannot be run by the instrument"},
    {FCI_ERR_INOUT, "the instrument cannot apply this input and measure this output together"},
    {FCI_ERR_RELATION, "the transfer relationship must be linear or square root"},
    {FCI_ERR_PROBE, "the instrument does not take this probe"},
    {FCI_ERR_CJC, "the instrument does not take this cold-junction compensation"},
    {FCI_ERR_ENUM, "a value of the test definition is not one of its allowed values"},
    {FCI_ERR_RESOURCE, "the driver ran out of memory"},
    {FCI_ERR_TESTPOINT, "a test point lies outside the range"},
    {FCI_ERR_TESTTYPE, "the instrument runs only proportional tests"},
    {FCI_ERR_POWER, "this model (intrinsically safe) cannot power the loop: choose an external power source"},
    {FCI_ERR_TAG,
     "a text of the tag was refused: the device tag is missing or holds a character the instrument does not take "
     "(* ^ { | ~ ` # : \" . ? / $, the not sign, sharp s, an umlaut, or one beyond U+00FF), or a text written into "
     "the procedure holds a quotation mark or a control character"},
    {FCI_MEM_FULL, "the instrument's memory is full beyond its usable share: upload the results and clear it"},
    {FCI_MEM_EMPTY, "the instrument's memory is empty"},
    {FCI_MEM_HAS_DATA, "the instrument's memory already holds data"},
    {FCI_END_OF_UPLOAD, "no result is left to upload"},
    {FCI_ERR_DOWNLOAD, "the instrument refused the procedure"},
    {FCI_ERR_TAGLENGTH, "the device tag is longer than 20 characters"},
    {FCI_ERR_SNLENGTH, "the device serial number is longer than 24 characters"},
    {FCI_ERR_MAXPOINTS, "the test has more than 21 points"},
    {FCI_END, "end"},
};
// The array takes its size from its rows, so adding or removing one stops the build until this
// number is changed too. It counts rows only and does not notice a status entered twice.
static_assert(sizeof kSentences / sizeof kSentences[0] == 36);

}  // namespace

// The result is never null, so callers can build a std::string from it without a check.
const char* StatusSentence(tagFCISTATUS status) {
  for (const StatusLine& line : kSentences) {
    if (line.status == status) return line.sentence;
  }
  return "the driver gave a status this program does not know";
}

// FCI_CANCELED gives "cancelled", and with verbose "cancelled (FCI_CANCELED)".
std::string StatusText(tagFCISTATUS status, bool verbose) {
  std::string text = StatusSentence(status);
  if (verbose) text += std::string(" (") + StatusName(status) + ")";
  return text;
}

}  // namespace host
