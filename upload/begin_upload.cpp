// The start of an upload: a fresh read of the memory directory, which clears every taken flag.
#include "link/instrument_link.h"
#include "upload/result_reader.h"

tagFCISTATUS CResultReader::BeginUpload() {
  if (link_ == nullptr) return FCI_FAILED;
  if (!link_->ReadDirectory()) return FCI_FAILED;
  return link_->CountResults() == 0 ? FCI_MEM_EMPTY : FCI_OK;
}
