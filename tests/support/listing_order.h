// What a registry listing promises about its order: the hive lists keys and values in the order
// they were made, the system registry of Windows in an order of its own (subkeys by name), so
// there only the elements themselves are compared.
#pragma once

#include <gmock/gmock.h>

#include <utility>

namespace testsupport {

template <typename... Matchers>
auto InCreationOrder(Matchers&&... matchers) {
#if defined(_WIN32)
  return ::testing::UnorderedElementsAre(std::forward<Matchers>(matchers)...);
#else
  return ::testing::ElementsAre(std::forward<Matchers>(matchers)...);
#endif
}

template <typename Container>
auto InCreationOrderArray(const Container& elements) {
#if defined(_WIN32)
  return ::testing::UnorderedElementsAreArray(elements);
#else
  return ::testing::ElementsAreArray(elements);
#endif
}

}  // namespace testsupport
