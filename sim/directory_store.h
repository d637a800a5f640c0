// The instrument's memory as a folder: one host file per instrument file, named exactly as
// in the instrument and holding exactly its bytes. The folder is read afresh for every
// request, so files a user puts there (or a field run writes) are seen at once. Only
// regular files whose names the instrument could hold (IsStorableName) count.
#pragma once

#include <filesystem>

#include "sim/memory_store.h"

namespace sim {

class DirectoryStore final : public MemoryStore {
 public:
  // Creates the folder when it is missing. Check ok() afterwards.
  explicit DirectoryStore(std::filesystem::path folder);
  bool ok() const { return ok_; }
  const std::filesystem::path& folder() const { return folder_; }

  std::vector<FileEntry> List() override;
  std::optional<std::string> Read(const std::string& name) override;
  bool Write(const std::string& name, const std::string& bytes, const Stamp& stamp) override;
  bool EraseAll() override;

 private:
  std::filesystem::path folder_;
  bool ok_ = false;
};

}  // namespace sim
