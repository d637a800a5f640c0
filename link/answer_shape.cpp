#include "link/answer_shape.h"

#include <cctype>

namespace {

// The command's key: the letters after "#" or after the five characters of "*AAPP", up to
// the "?" of a query or the "=" of a setting.
bool CommandKey(std::string_view command, std::string_view& key, bool& query) {
  if (command.starts_with('#')) {
    command.remove_prefix(1);
  } else if (command.starts_with('*') && command.size() > 5) {
    command.remove_prefix(5);
  } else {
    return false;
  }
  std::size_t length = 0;
  while (length < command.size() && std::isupper(static_cast<unsigned char>(command[length])) != 0) ++length;
  if (length == 0 || length == command.size()) return false;
  if (command[length] != '?' && command[length] != '=') return false;
  key = command.substr(0, length);
  query = command[length] == '?';
  return true;
}

}  // namespace

bool AnswersCommand(std::string_view command, std::string_view reply) {
  std::string_view key;
  bool query = false;
  if (!CommandKey(command, key, query)) return false;
  if (!query) key = "RE";
  // The key at the very start: bytes before it are the tail of something else.
  if (!reply.starts_with(key) || reply.size() <= key.size() || reply[key.size()] != '=') return false;
  return reply.ends_with('\n') && reply.find('\n') == reply.size() - 1;
}
