/*
 * Writes a text over a file, closing it before the check so that flush failures count.
 */
#include "host/text_file.h"

#include <fstream>

namespace host {

bool WriteTextFile(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  return static_cast<bool>(file);
}

}  // namespace host
