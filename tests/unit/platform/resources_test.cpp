/*
 * Checks the lookups of a module's file name, strings, version values and binary data against
 * small tables defined here. The fixture registers those tables for the running executable before
 * each test and withdraws them afterwards. Strings are asked for by module handle, version values
 * and binary resources by file path, so the tests need both forms of identity for the same image.
 * Many cases probe the edges: a buffer one byte short, a size of zero, a miss that must reset its
 * outputs.
 */
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

using platform::ModuleHandle;

void AnchorInThisImage() {}

// Any address inside the executable would do; the empty function above supplies one that belongs
// to it and not to a shared library.
ModuleHandle ThisImage() { return platform::ModuleOf(reinterpret_cast<const void*>(&AnchorInThisImage)); }

constexpr std::uint32_t kPathMax = 4096;

std::string ThisImagePath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

const platform::StringResource kStrings[] = {{7, "Unknown"}, {108, "NONE"}};
// The empty value separates a name that is present without text from a name that is absent.
const platform::VersionString kVersionStrings[] = {
    {"ProductVersion", "1, 3, 12, 0"}, {"OriginalFilename", "HVC740.DLL"}, {"Empty", ""}};
const platform::VersionBlock kVersion = {{1, 3, 12, 0}, {1, 3, 12, 0}, "040904b0", kVersionStrings, 3};
const unsigned char kScript[] = {'H', 'K', 'C', 'R'};
const platform::BinaryResource kBinaries[] = {{"REGISTRY", 101, kScript, sizeof kScript}};
// The counts are written by hand, so a new string or binary needs its count raised here; the
// version strings have theirs in kVersion.
const platform::ModuleResources kResources = {kStrings, 2, &kVersion, kBinaries, 1, nullptr, 0};

class ResourcesTest : public ::testing::Test {
 protected:
  ResourcesTest() { platform::RegisterModuleResources(ThisImage(), &kResources); }
  // One test unregisters the image itself, so this second call has to be harmless.
  ~ResourcesTest() override { platform::UnregisterModuleResources(ThisImage()); }
  const std::string path_ = ThisImagePath();
};

TEST_F(ResourcesTest, ModuleFileNameIsTheFullPathAndIsCutToTheBuffer) {
  ASSERT_FALSE(path_.empty());
  const auto full = static_cast<std::uint32_t>(path_.size());
  struct Case {
    std::uint32_t size;
    std::uint32_t result;
    std::string text;
  };
  const Case cases[] = {
      {full + 1, full, path_},                  // fits with its NUL
      {full, full, path_.substr(0, full - 1)},  // one short: cut, result is the size
      {5, 5, path_.substr(0, 4)},
      {1, 1, ""},
  };
  for (const Case& c : cases) {
    // The eight spare '#' bytes make buffer[size] the first byte the call may not touch.
    std::string buffer(c.size + 8, '#');
    EXPECT_EQ(platform::ModuleFileName(ThisImage(), buffer.data(), c.size), c.result) << c.size;
    EXPECT_STREQ(buffer.c_str(), c.text.c_str()) << c.size;
    EXPECT_EQ(buffer[c.size], '#') << "wrote past the buffer of " << c.size;
  }
  char none[4] = "abc";
  EXPECT_EQ(platform::ModuleFileName(ThisImage(), none, 0), 0u);
  EXPECT_STREQ(none, "abc");
}

TEST_F(ResourcesTest, SharedModulesAreNamedByTheirOwnFile) {
  const ModuleHandle library = platform::ModuleOf(reinterpret_cast<const void*>(&platform::LoadString));
  ASSERT_NE(library, nullptr);
  EXPECT_NE(library, ThisImage());
  char name[kPathMax];
  ASSERT_GT(platform::ModuleFileName(library, name, sizeof name), 0u);
  EXPECT_EQ(name[0], '/');
  EXPECT_NE(std::strstr(name, "libfciplatform"), nullptr) << name;
  // An address that is not the base of an image names nothing.
  EXPECT_EQ(platform::ModuleFileName(static_cast<const char*>(ThisImage()) + 1, name, sizeof name), 0u);
  // The buffer still held the library's path, so an empty string shows that a failed call clears
  // it.
  EXPECT_STREQ(name, "");
}

TEST_F(ResourcesTest, LoadStringCopiesWhatFits) {
  struct Case {
    unsigned id;
    int size;
    int result;
    const char* text;
  };
  // The result counts the copied characters without the NUL: size 7 leaves room for "Unknow" and
  // gives 6, whereas ModuleFileName gives the size itself when it cuts.
  const Case cases[] = {
      {7, 64, 7, "Unknown"}, {7, 8, 7, "Unknown"}, {7, 7, 6, "Unknow"}, {7, 1, 0, ""}, {999, 64, 0, ""},
  };
  for (const Case& c : cases) {
    char buffer[80];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(platform::LoadString(ThisImage(), c.id, buffer, c.size), c.result) << c.id << "/" << c.size;
    EXPECT_STREQ(buffer, c.text);
    EXPECT_EQ(buffer[c.size], '#');
  }
  char buffer[8] = "x";
  EXPECT_EQ(platform::LoadString(nullptr, 7, buffer, sizeof buffer), 0);
  EXPECT_EQ(platform::LoadString(ThisImage(), 7, buffer, 0), 0);
}

TEST_F(ResourcesTest, VersionValuesAreFoundByTheImageFileName) {
  const std::uint32_t size = platform::VersionInfoSize(path_.c_str());
  ASSERT_GT(size, 0u);
  std::string block(size, '\0');
  EXPECT_FALSE(platform::GetVersionInfo(path_.c_str(), size - 1, block.data()));  // a cut block is refused
  ASSERT_TRUE(platform::GetVersionInfo(path_.c_str(), size, block.data()));

  struct Case {
    const char* path;
    bool found;
    const char* value;
  };
  // The second path differs from the stored names only in letter case and must still match; the
  // last has a known name under a block that does not exist.
  const Case cases[] = {
      {"\\StringFileInfo\\040904b0\\ProductVersion", true, "1, 3, 12, 0"},
      {"\\stringfileinfo\\040904B0\\originalfilename", true, "HVC740.DLL"},
      {"\\StringFileInfo\\040904b0\\Empty", true, ""},
      {"\\StringFileInfo\\040904b0\\FileVersion", false, nullptr},
      {"\\StringFileInfo\\040904e4\\ProductVersion", false, nullptr},
  };
  for (const Case& c : cases) {
    const char* value = nullptr;
    // Starts at 99 so that the zero expected after a miss must come from the call.
    std::uint32_t length = 99;
    EXPECT_EQ(platform::QueryVersionValue(block.data(), c.path, &value, &length), c.found) << c.path;
    if (c.found) {
      ASSERT_NE(value, nullptr);
      EXPECT_STREQ(value, c.value);
      EXPECT_EQ(length, std::strlen(c.value));
    } else {
      EXPECT_EQ(value, nullptr);
      EXPECT_EQ(length, 0u);
    }
  }
}

TEST_F(ResourcesTest, UnknownFilesCarryNoResources) {
  EXPECT_EQ(platform::VersionInfoSize("/no/such/module.so"), 0u);
  EXPECT_EQ(platform::VersionInfoSize(nullptr), 0u);
  char block[64];
  EXPECT_FALSE(platform::GetVersionInfo("/no/such/module.so", sizeof block, block));
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  EXPECT_FALSE(platform::FindBinaryResource("/no/such/module.so", "REGISTRY", 101, &data, &size));

  // The file on disk is unchanged, so a size of zero now shows that the registration supplies the
  // resources.
  platform::UnregisterModuleResources(ThisImage());
  EXPECT_EQ(platform::VersionInfoSize(path_.c_str()), 0u);
}

TEST_F(ResourcesTest, BinaryResourcesAreFoundByTypeAndId) {
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  ASSERT_TRUE(platform::FindBinaryResource(path_.c_str(), "REGISTRY", 101, &data, &size));
  // Compares pointers, not bytes: the caller gets the registered array itself, not a copy.
  EXPECT_EQ(data, kScript);
  EXPECT_EQ(size, sizeof kScript);
  EXPECT_FALSE(platform::FindBinaryResource(path_.c_str(), "REGISTRY", 102, &data, &size));
  // The hit above left this pointing at kScript, so a miss has to reset it.
  EXPECT_EQ(data, nullptr);
  EXPECT_FALSE(platform::FindBinaryResource(path_.c_str(), "TYPELIB", 101, &data, &size));
}

}  // namespace
