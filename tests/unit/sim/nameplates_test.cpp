/*
 * Checks how the serial numbers of devices are taken from a JSON tags file into a map from tag to
 * serial. ParseNameplates is tested on text alone, with a file name passed in for its messages,
 * and ReadNameplates on real paths. An entry that cannot be used is left out and the rest still
 * counts, while text of the wrong overall shape makes the call fail with an error that names the
 * file. Both calls replace what the map held, and a failure leaves it empty.
 */
#include "sim/nameplates.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

using Serials = std::map<std::string, std::string>;

TEST(SimNameplates, SerialsComeFromTheTagsFileInTheInstrumentsCharacters) {
  const struct {
    const char* what;
    std::string text;
    Serials serials;
  } cases[] = {
      {"the host's fields beside them",
       R"({"tags": [{"tag": "PT-101", "serial": "TX123456", "setup": "Isolate valve", "input": {"units": 6}},
                    {"tag": "FT-201", "serial": "DP778812"}]})",
       {{"PT-101", "TX123456"}, {"FT-201", "DP778812"}}},
      {"Latin-1 in one byte a character",
       R"({"tags": [{"tag": "PT-\u00e9", "serial": "N\u00ba 7\u00ff"}]})",
       {{"PT-\xE9", "N\xBA 7\xFF"}}},
      {"24 characters",
       R"({"tags": [{"tag": "A", "serial": "123456789012345678901234"}]})",
       {{"A", "123456789012345678901234"}}},
      {"the first of one tag twice",
       R"({"tags": [{"tag": "A", "serial": "S1"}, {"tag": "A", "serial": "S2"}]})",
       {{"A", "S1"}}},
      // What the instrument cannot take leaves the device without a nameplate, not the file
      // refused.
      {"devices the technician cannot read",
       R"({"tags": [{"tag": "NOSERIAL"}, {"tag": "NULL", "serial": null}, {"tag": "NUMBER", "serial": 7},
                    {"serial": "UNTAGGED"}, {"tag": 5, "serial": "S5"}, "PT-101", 3, null,
                    {"tag": "EMPTY", "serial": ""}, {"tag": "LONG", "serial": "1234567890123456789012345"},
                    {"tag": "TAB", "serial": "TX\t1"}, {"tag": "CR", "serial": "TX\r1"},
                    {"tag": "C1", "serial": "TX\u00851"}, {"tag": "WIDE", "serial": "TX\u0100"},
                    {"tag": "EMOJI", "serial": "TX\ud83d\ude00"}, {"tag": "WIDE\u20ac", "serial": "S6"},
                    {"tag": "OK", "serial": "S7"}]})",
       {{"OK", "S7"}}},
      {"no tags", R"({"tags": []})", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The entry put in beforehand would make the comparison fail if the call added to the map
    // instead of replacing it.
    Serials serials{{"stale", "x"}};
    std::string error;
    ASSERT_TRUE(sim::ParseNameplates(c.text, "tags.json", serials, error)) << error;
    EXPECT_EQ(serials, c.serials);
  }
}

TEST(SimNameplates, AFileThatIsNoTagsFileIsRefusedByName) {
  // In the ill-formed text, C3 starts a two-byte character but a quote follows it. The last case
  // nests 100000 arrays, which has to come back as an error and not use up the stack.
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"not JSON", "tags: PT-101"},
      {"cut short", R"({"tags": [{"tag": "PT-101", "serial": "TX1)"},
      {"ill-formed UTF-8", "{\"tags\": [{\"tag\": \"A\", \"serial\": \"\xC3\"}]}"},
      {"an array", R"([{"tag": "A", "serial": "S"}])"},
      {"no tags", R"({"devices": []})"},
      {"tags not an array", R"({"tags": {"tag": "A", "serial": "S"}})"},
      {"nested without end", std::string(100000, '[') + std::string(100000, ']')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Serials serials{{"stale", "x"}};
    std::string error;
    EXPECT_FALSE(sim::ParseNameplates(c.text, "tags.json", serials, error));
    // rfind from position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(error.rfind("tags.json: ", 0), 0u) << error;
    EXPECT_TRUE(serials.empty());
  }
}

TEST(SimNameplates, ReadsTheFileAndRefusesWhatCannotBeATagsFile) {
  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "sim_nameplates";
  std::filesystem::create_directories(folder);
  const std::string tags = (folder / "tags.json").string();
  // The stream is a temporary, closed at the end of this statement, so the text is on disk before
  // ReadNameplates opens the file.
  std::ofstream(tags) << R"({"tags": [{"tag": "PT-101", "serial": "TX123456"}]})";
  Serials serials;
  std::string error;
  ASSERT_TRUE(sim::ReadNameplates(tags, serials, error)) << error;
  EXPECT_EQ(serials, (Serials{{"PT-101", "TX123456"}}));

  // /dev/zero reports no useful size, so the limit has to be applied to the bytes as they are
  // read.
  const struct {
    std::string path;
    const char* reason;
  } refused[] = {
      {(folder / "missing.json").string(), "cannot be read"},
      {folder.string(), "cannot be read"},
      {"/dev/zero", "larger than 8 MiB"},  // never ends
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.path);
    EXPECT_FALSE(sim::ReadNameplates(c.path, serials, error));
    EXPECT_NE(error.find(c.path + ": " + c.reason), std::string::npos) << error;
    // On the first pass the map still holds PT-101 from the successful read above, so this shows
    // that a refusal clears it.
    EXPECT_TRUE(serials.empty());
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
