// Reading the type library text the module carries, and its registration keys.
#include <gtest/gtest.h>

#include "fci/fci.h"
#include "platform/typelib.h"
#include "tests/support/hive_helpers.h"
#include "tests/support/temp_hive.h"

namespace {

// Parses the library text carried by the module and compares it with the ids the tests are
// compiled with. Entries are matched by position, so reordering the interfaces or classes in the
// text fails this test just as a changed id does.
TEST(TypeLibrary, TheModulesLibraryDescribesTheInterfaceAndTheClasses) {
  platform::TypeLibrary library;
  ASSERT_TRUE(platform::ParseTypeLibrary(hive::TypeLibraryText(), library));
  EXPECT_EQ(library.name, "HVC740Lib");
  EXPECT_TRUE(library.id == LIBID_HVC740Lib);
  EXPECT_EQ(library.major, 1);
  EXPECT_EQ(library.minor, 0);
  EXPECT_EQ(library.lcid, 1033u);
  EXPECT_EQ(library.help, "HVC740 Library");

  // ASSERT rather than EXPECT: the loop below indexes three entries, so a shorter list must end
  // the test here.
  ASSERT_EQ(library.interfaces.size(), 3u);
  const struct {
    const char* name;
    const IID* iid;
    const char* help;
  } interfaces[] = {
      {"ICalibratorInfo", &IID_ICalibratorInfo, "ICalibratorInfo Interface"},
      {"ICalibratorDownload", &IID_ICalibratorDownload, "ICalibratorDownload Interface"},
      {"ICalibratorUpload", &IID_ICalibratorUpload, "ICalibratorUpload Interface"},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(library.interfaces[i].name, interfaces[i].name);
    EXPECT_TRUE(library.interfaces[i].id == *interfaces[i].iid) << interfaces[i].name;
    EXPECT_EQ(library.interfaces[i].help, interfaces[i].help);
  }

  // This count, the table and the loop bound change together when a class is added.
  ASSERT_EQ(library.classes.size(), 4u);
  const struct {
    const char* name;
    const CLSID* clsid;
    const char* help;
  } classes[] = {
      {"Varek740", &CLSID_Varek740, "Varek HVC 740"},
      {"Varek410", &CLSID_Varek410, "Varek HVC 410"},
      {"Varek430", &CLSID_Varek430, "Varek HVC 430"},
      {"TormalindQ520", &CLSID_TormalindQ520, "Tormalind Q520"},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(library.classes[i].name, classes[i].name);
    EXPECT_TRUE(library.classes[i].id == *classes[i].clsid) << classes[i].name;
    EXPECT_EQ(library.classes[i].help, classes[i].help);
  }
}

// Each decoy would change a checked result: the block comment offers the name Fake and version
// 9.9, the line comment a second interface, and "interface IOne" inside the coclass is a reference
// that would make two interfaces if it were counted.
TEST(TypeLibrary, CommentsAndReferencesAreNotDefinitions) {
  const char* text =
      "/* [uuid(00000000-0000-0000-0000-000000000001), version(9.9)] library Fake { } */\n"
      "[uuid(11111111-2222-3333-4444-555555555555), version(2.3), lcid(7), helpstring(\"A \\\"quoted\\\" lib\")]\n"
      "library Lib {\n"
      "  // [uuid(00000000-0000-0000-0000-000000000002)] interface Hidden : IUnknown {};\n"
      "  [object, uuid(11111111-2222-3333-4444-000000000001)] interface IOne : IUnknown { HRESULT F([in] int a); };\n"
      "  [uuid(11111111-2222-3333-4444-000000000002)] coclass C { [default] interface IOne; };\n"
      "};\n";
  platform::TypeLibrary library;
  ASSERT_TRUE(platform::ParseTypeLibrary(text, library));
  EXPECT_EQ(library.name, "Lib");
  EXPECT_EQ(library.major, 2);
  EXPECT_EQ(library.minor, 3);
  EXPECT_EQ(library.lcid, 7u);
  // In the text the inner quotation marks stand behind backslashes; the parsed help has the marks
  // without them.
  EXPECT_EQ(library.help, "A \"quoted\" lib");
  ASSERT_EQ(library.interfaces.size(), 1u);
  EXPECT_EQ(library.interfaces[0].name, "IOne");
  ASSERT_EQ(library.classes.size(), 1u);
  EXPECT_EQ(library.classes[0].name, "C");
}

// The texts fail for different reasons: nothing at all, no library, no uuid, no version, a
// malformed uuid, a major version of 70000 where 16 bits end at 65535, an attribute list without
// its closing bracket, and two libraries in one text.
TEST(TypeLibrary, TextsWithoutAUsableLibraryAreRefused) {
  const char* const bad[] = {
      "",
      "interface I : IUnknown {};",
      "[version(1.0)] library NoId {};",
      "[uuid(11111111-2222-3333-4444-555555555555)] library NoVersion {};",
      "[uuid(not-a-guid), version(1.0)] library BadId {};",
      "[uuid(11111111-2222-3333-4444-555555555555), version(70000.0)] library BigVersion {};",
      "[uuid(11111111-2222-3333-4444-555555555555), version(1.0) library Unclosed {};",
      "[uuid(11111111-2222-3333-4444-555555555555), version(1.0)] library A {};"
      "[uuid(11111111-2222-3333-4444-555555555556), version(1.0)] library B {};",
  };
  for (const char* text : bad) {
    platform::TypeLibrary library;
    EXPECT_FALSE(platform::ParseTypeLibrary(text, library)) << text;
  }
}

// TypeLibrary is already a suite of plain TESTs, and GoogleTest does not let TEST and TEST_F share
// a suite name.
class TypeLibraryKeys : public TempHive {};

TEST_F(TypeLibraryKeys, UnregisteringLeavesInterfacesAndVersionsOfOthers) {
  platform::TypeLibrary library;
  ASSERT_TRUE(platform::ParseTypeLibrary(hive::TypeLibraryText(), library));
  ASSERT_EQ(platform::RegisterTypeLib(library, "/m/hvc740.so", "/m"), S_OK);
  // Another library has since taken over one interface, and another version is registered.
  const std::string taken = "Interface\\{FF5EFD42-7B15-11D1-B326-00001CBE02AA}\\TypeLib";
  // Unregistering has to compare this value with its own library id, not merely find the interface
  // key.
  hive::Write(taken, "", "{99999999-0000-0000-0000-000000000000}");
  const std::string other_version = "TypeLib\\{34305E11-72A9-11D3-BAFD-0090275D5324}\\2.0";
  hive::Write(other_version, "", "newer");

  ASSERT_EQ(platform::UnRegisterTypeLib(library), S_OK);
  // This interface still points to the library being removed, so its key goes, while the one
  // rewritten above stays.
  EXPECT_FALSE(hive::Exists("Interface\\{FF5EFD41-7B15-11D1-B326-00001CBE02AA}"));
  EXPECT_TRUE(hive::Exists(taken));
  // Version 2.0 sits under the same library id, so just the 1.0 branch may go, not the whole id
  // key.
  EXPECT_FALSE(hive::Exists("TypeLib\\{34305E11-72A9-11D3-BAFD-0090275D5324}\\1.0"));
  EXPECT_EQ(hive::Text(other_version), "newer");
}

}  // namespace
