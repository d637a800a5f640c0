// The driver's version text from the version resource of the image that carries it.
#include "link/product_version.h"

#include <gtest/gtest.h>

#include <cstring>

#include "resources/module_resources.h"

namespace {

TEST(ReadProductVersionTest, ReadsCutsAndMisses) {
  char buffer[20];
  std::memset(buffer, 'x', sizeof buffer);
  ReadProductVersion(res::ThisModule(), "ProductVersion", buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "1, 3, 12, 0");

  char small[5];
  ReadProductVersion(res::ThisModule(), "ProductVersion", small, sizeof small);
  EXPECT_STREQ(small, "1, 3");

  std::memset(buffer, 'x', sizeof buffer);
  ReadProductVersion(res::ThisModule(), "NoSuchKey", buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "");
}

TEST(ReadProductVersionTest, AnImageWithoutAVersionResourceGivesNothing) {
#if defined(_WIN32)
  GTEST_SKIP() << "every system library of Windows carries a version resource, and the C library's code here is "
                  "linked into this image, which carries the module's";
#endif
  // An image without a version resource: the C library's.
  char buffer[20];
  std::memset(buffer, 'x', sizeof buffer);
  ReadProductVersion(platform::ModuleOf(reinterpret_cast<const void*>(&std::strlen)), "ProductVersion", buffer,
                     sizeof buffer);
  EXPECT_STREQ(buffer, "");
}

}  // namespace
