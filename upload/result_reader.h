// The upload side of the tag translator: reading result files and walking the instrument's
// memory directory during an upload. CTagTranslator (download/tag_translator.h) derives from
// it, so both sides share one object per driver and one link to the instrument.
#pragma once

class CInstrumentLink;

class CResultReader {
 public:
  explicit CResultReader(CInstrumentLink* link) : link_(link) {}
  CResultReader(const CResultReader&) = delete;
  CResultReader& operator=(const CResultReader&) = delete;

 protected:
  ~CResultReader() = default;
  CInstrumentLink* link_;
};
