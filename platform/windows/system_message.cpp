/*
 * Turns a system error code into text that callers embed in their own messages.
 */
#include "platform/windows/system_message.h"

#include <windows.h>

#include <cstdio>

namespace platform::win {

std::string SystemMessage(unsigned long code) {
  char text[512] = {};
  // Inserts such as %1 stay unexpanded, since no arguments are passed for them.
  if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, sizeof text,
                     nullptr) == 0)
    std::snprintf(text, sizeof text, "system error %lu", code);
  std::string message = text;
  // "Access is denied.\r\n" becomes "Access is denied", ready for the caller's punctuation.
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' || message.back() == '.' || message.back() == ' '))
    message.pop_back();
  return message;
}

}  // namespace platform::win
