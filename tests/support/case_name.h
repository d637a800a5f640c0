// Table cases show their label, or else their name, in test names and failure messages in
// place of their raw bytes. A test file brings PrintTo into the namespace of its case types
// (`using testsupport::PrintTo;`) so that GoogleTest finds it there.
#pragma once

#include <ostream>
#include <type_traits>

namespace testsupport {

template <typename Text>
void PrintCaseText(const Text& text, std::ostream* os) {
  if constexpr (std::is_pointer_v<Text>) {
    if (text == nullptr) {
      *os << "(null)";
      return;
    }
  }
  *os << text;
}

template <typename Case>
requires requires(const Case& c) { c.label; }
void PrintTo(const Case& c, std::ostream* os) { PrintCaseText(c.label, os); }

template <typename Case>
requires(
    requires(const Case& c) { c.name; } && !requires(const Case& c) { c.label; }) void PrintTo(const Case& c,
                                                                                               std::ostream* os) {
  PrintCaseText(c.name, os);
}

}  // namespace testsupport
