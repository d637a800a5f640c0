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
  // Procedure lines end in a CR; the NM: line comes before the TA= line and a tag may hold
  // "TA=" (as DATA=1 does), so an occurrence inside a line is not the one.
  const char* at = upload_text::FindLineStart(first, last, "TA=");
  if (at == nullptr) return FCI_COMM_ERROR;
  const char* cr = upload_text::FindChar(at + 3, last, '\r');
  if (cr == nullptr) return FCI_COMM_ERROR;

  char text[kRangeTextSize] = {};
  CopyRange(text, sizeof text, at + 3, cr - 1);  // a line too long to hold counts as empty
  // The values are taken in their order; a missing one ends the reading, keeping those read.
  CommaPieces pieces(text);
  float* const ranges_in_order[] = {&ranges->output_lower, &ranges->output_upper, &ranges->input_lower,
                                    &ranges->input_upper};
  for (float* range : ranges_in_order) {
    const char* piece = pieces.Next();
    if (piece == nullptr) return FCI_COMM_ERROR;
    *range = upload_text::ToSingle(upload_text::ReadReal(piece));
  }
  const char* piece = pieces.Next();
  if (piece == nullptr) return FCI_COMM_ERROR;
  ranges->spare = upload_text::ReadInteger(piece);
  piece = pieces.Next();
  if (piece == nullptr) return FCI_COMM_ERROR;
  tagFCISTATUS status = FCI_OK;
  const std::int32_t relation = upload_text::ReadInteger(piece);
  if (relation == 0 || relation == 1) {
    ranges->relation_flag = relation;
  } else {
    status = FCI_ERR_RELATION;
  }
  piece = pieces.Next();
  if (piece == nullptr) return FCI_COMM_ERROR;
  ranges->error_limit = upload_text::ToSingle(upload_text::ReadReal(piece));
  return status;
}
