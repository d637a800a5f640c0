// Where the instrument keeps its files. The instrument works on this interface only; the
// files live in memory for tests (InMemoryStore) or one host file per instrument file for
// the hvcsim program (DirectoryStore, in directory_store.h).
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/calendar.h"

namespace sim {

struct FileEntry {
  std::string name;
  std::size_t size = 0;  // bytes
  Stamp stamp;           // when the file was written
};

class MemoryStore {
 public:
  virtual ~MemoryStore() = default;
  // Every file, in name order (byte comparison).
  virtual std::vector<FileEntry> List() = 0;
  virtual std::optional<std::string> Read(const std::string& name) = 0;
  // Creates or replaces a file. False when the name is not storable or the write failed.
  virtual bool Write(const std::string& name, const std::string& bytes, const Stamp& stamp) = 0;
  virtual bool EraseAll() = 0;
};

// A name the instrument's memory can hold: 1 to 24 characters of printable ASCII, none of
// / \ " : * ? < > |, no space at either end, not starting with '.', and no device name
// (CON, PRN, AUX, NUL, COM1-9, LPT1-9, in any case) before its first '.'. Such a name is
// also a safe, ordinary file name in any folder on the hosts we build for.
bool IsStorableName(std::string_view name);

class InMemoryStore final : public MemoryStore {
 public:
  std::vector<FileEntry> List() override;
  std::optional<std::string> Read(const std::string& name) override;
  bool Write(const std::string& name, const std::string& bytes, const Stamp& stamp) override;
  bool EraseAll() override;

 private:
  struct Stored {
    std::string bytes;
    Stamp stamp;
  };
  std::map<std::string, Stored> files_;
};

}  // namespace sim
