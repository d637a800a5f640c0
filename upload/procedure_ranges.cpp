// The ranges and relationship of a result, read back from the TA= line of the procedure the
// test was run from.
#include <cstring>

#include "link/instrument_link.h"
#include "link/text_scan.h"
#include "upload/procedure_ranges.h"
#include "upload/received_file.h"
#include "upload/result_reader.h"
#include "upload/result_text.h"

namespace {

// Splits a terminated text at commas in place, passing over empty pieces.
class CommaPieces {
 public:
  explicit CommaPieces(char* text) : next_(text) {}
  // The next non-empty piece, or null when there is none.
  const char* Next() {
    while (*next_ == ',') ++next_;
    if (*next_ == '\0') return nullptr;
    char* piece = next_;
    while (*next_ != '\0' && *next_ != ',') ++next_;
    if (*next_ == ',') *next_++ = '\0';
    return piece;
  }

 private:
  char* next_;
};

}  // namespace

tagFCISTATUS CResultReader::ReadProcedureRanges(const char* name, ProcedureRanges* ranges) {
  if (name == nullptr || ranges == nullptr || link_ == nullptr) return FCI_FAILED;
  *ranges = ProcedureRanges{};
  ReceivedFile file;
  if (!file.Fetch(*link_, name)) return FCI_COMM_ERROR;
  const char* first = file.First();
  const char* last = file.Last();
  if (upload_text::IsErrorAnswer(first, last)) return FCI_COMM_ERROR;
  // A procedure that came, but not whole, gives no ranges: its tag is reported, not passed over.
  if (!file.AsListed()) return FCI_FAILED;
  // Procedure lines end in a CR; the NM: line comes before the TA= line and a tag may hold
  // "TA=" (as DATA=1 does), so an occurrence inside a line is not the one.
  const char* at = upload_text::FindLineStart(first, last, "TA=");
  if (at == nullptr) return FCI_COMM_ERROR;
  const char* cr = upload_text::FindChar(at + 3, last, '\r');
  if (cr == nullptr) return FCI_COMM_ERROR;

  char text[kRangeTextSize] = {};
  CopyRange(text, sizeof text, at + 3, cr - 1);  // a line too long to hold counts as empty
  // The values are taken in their order; a missing one ends the reading, keeping those read.
  // A value that is not one number to its end was spoiled on the way: the file failed.
  CommaPieces pieces(text);
  const auto real = [&pieces](float* value) {
    const char* piece = pieces.Next();
    if (piece == nullptr) return FCI_COMM_ERROR;
    double number = 0.0;
    if (!upload_text::ReadWholeReal(piece, &number)) return FCI_FAILED;
    *value = upload_text::ToSingle(number);
    return FCI_OK;
  };
  const auto integer = [&pieces](std::int32_t* value) {
    const char* piece = pieces.Next();
    if (piece == nullptr) return FCI_COMM_ERROR;
    return upload_text::ReadWholeInteger(piece, value) ? FCI_OK : FCI_FAILED;
  };
  for (float* range : {&ranges->output_lower, &ranges->output_upper, &ranges->input_lower, &ranges->input_upper}) {
    if (const tagFCISTATUS read = real(range); read != FCI_OK) return read;
  }
  if (const tagFCISTATUS read = integer(&ranges->spare); read != FCI_OK) return read;
  std::int32_t relation = 0;
  if (const tagFCISTATUS read = integer(&relation); read != FCI_OK) return read;
  tagFCISTATUS status = FCI_OK;
  if (relation == 0 || relation == 1) {
    ranges->relation_flag = relation;
  } else {
    status = FCI_ERR_RELATION;
  }
  if (const tagFCISTATUS read = real(&ranges->error_limit); read != FCI_OK) return read;
  return status;
}
