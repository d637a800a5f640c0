// Registration end states of the module's registry script and type library in a fresh hive,
// and the registrar's reading of scripts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>

#include "com/registry_script.h"
#include "com/server_registration.h"
#include "platform/failure_points.h"
#include "tests/support/hive_helpers.h"
#include "tests/support/temp_hive.h"

namespace {

using com::ScriptMode;

constexpr const char* kCategory = "{ff5efd40-7b15-11d1-b326-00001cbe02aa}";
// Both part of key paths and compared as text with the TypeLib values, so its letter case has to
// match what registration writes.
constexpr const char* kLibrary = "{34305E11-72A9-11D3-BAFD-0090275D5324}";
// The key of the first row of kClasses. The tests about settings use it because this class key can
// outlive unregistration.
constexpr const char* kFirstClass = "CLSID\\{FF5EFD4D-7B15-11D1-B326-00001CBE02AA}";

// What registration must leave for one class: its id, its versioned and version-independent
// ProgIDs, and the name stored under all three keys.
struct ClassRow {
  const char* clsid;
  const char* prog_id;
  const char* vi_prog_id;
  const char* display;
};
// The ids are compared with hive values character for character, so their mixed letter case has to
// stay as it is.
const ClassRow kClasses[] = {
    {"{FF5EFD4D-7B15-11D1-B326-00001CBE02AA}", "Varek.HVC740.1", "Varek.HVC740", "Varek HVC 740 Calibrator"},
    {"{0D4F7E13-549C-4e0e-B6CF-3224924DF9F1}", "Varek.HVC410.1", "Varek.HVC410", "Varek HVC 410 Calibrator"},
    {"{88BBD882-D3B4-4e02-BB23-7B005425E363}", "Varek.HVC430.1", "Varek.HVC430", "Varek HVC 430 Calibrator"},
    {"{FF5EFD4E-7B15-11D1-B326-00001CBE02AA}", "TormalindQ520.1", "TormalindQ520", "Tormalind Q520 Calibrator"},
};
// In the same order as the interface names in the type library test, which pairs the two lists by
// index.
const char* const kInterfaces[] = {
    "{FF5EFD41-7B15-11D1-B326-00001CBE02AA}",
    "{FF5EFD42-7B15-11D1-B326-00001CBE02AA}",
    "{FF5EFD43-7B15-11D1-B326-00001CBE02AA}",
};

// Runs the module's own script against the test's hive. The module file itself is never created:
// registration gets its path, and at most a type library lies beside it.
class Registration : public TempHive {
 protected:
  // A module path in the test's folder with the library file beside it, as a module without
  // the resource would have it. (On Windows the library is the compiled one, which the system
  // registers in its own registry, outside the test's hive.)
  std::string ModuleWithLibraryBeside(const std::string& name = "hvc740.so") {
    const std::string module = dir() + "/" + name;
    // Cuts the name at its last dot, so hvc740.so gives hvc740.tlb in the same folder.
    const std::string library = dir() + "/" + name.substr(0, name.rfind('.')) + ".tlb";
#if defined(_WIN32)
    std::ifstream compiled(FCI_TYPE_LIBRARY_FILE, std::ios::binary);
    std::ofstream(library, std::ios::binary) << compiled.rdbuf();
#else
    std::ofstream(library) << hive::TypeLibraryText();
#endif
    return module;
  }
  // Register and Unregister run the same script, so one change to it affects both what is written
  // and what is removed.
  HRESULT Register(const std::string& module) { return com::RegisterServer(hive::ModuleScript(), module, 4); }
  HRESULT Unregister(const std::string& module) { return com::UnregisterServer(hive::ModuleScript(), module, 4); }
  std::string ClassKey(const ClassRow& row) { return std::string("CLSID\\") + row.clsid; }
};

TEST_F(Registration, WritesEveryClassWithItsProgIdsAndTheCategory) {
  const std::string module = ModuleWithLibraryBeside();
  ASSERT_EQ(Register(module), S_OK);
  for (const ClassRow& row : kClasses) {
    SCOPED_TRACE(row.prog_id);
    const std::string key = ClassKey(row);
    EXPECT_EQ(hive::Text(row.prog_id), row.display);
    EXPECT_EQ(hive::Text(std::string(row.prog_id) + "\\CLSID"), row.clsid);
    EXPECT_EQ(hive::Text(row.vi_prog_id), row.display);
    EXPECT_EQ(hive::Text(std::string(row.vi_prog_id) + "\\CLSID"), row.clsid);
    // CurVer leads from the version-independent name to the versioned one; both names also carry
    // the class id directly.
    EXPECT_EQ(hive::Text(std::string(row.vi_prog_id) + "\\CurVer"), row.prog_id);
    EXPECT_EQ(hive::Text(key), row.display);
    EXPECT_EQ(hive::Text(key + "\\ProgID"), row.prog_id);
    EXPECT_EQ(hive::Text(key + "\\VersionIndependentProgID"), row.vi_prog_id);
    EXPECT_EQ(hive::Text(key + "\\InprocServer32"), module);
    EXPECT_EQ(hive::Text(key + "\\InprocServer32", "ThreadingModel"), "Both");
    EXPECT_EQ(hive::Text(key + "\\TypeLib"), kLibrary);
    EXPECT_TRUE(hive::Exists(key + "\\Implemented Categories\\" + kCategory));
  }
  EXPECT_EQ(hive::Text(std::string("Component Categories\\") + kCategory, "800"), "Field Calibrators");
}

// Countdown injection: the Nth change of the hive fails, once only or from then on, until
// registration (or unregistration) completes without reaching N. Every such run must report
// failure, never S_OK; the next run with a sound hive must then leave exactly the state of a
// sound run. A registration makes some two hundred changes, each a transaction of its own, so
// the unit suite tries every FCI_COUNTDOWN_STRIDE-th one (20 unless set; scripts/soak.sh sets 1).
TEST_F(Registration, EveryFailingHiveChangeFailsTheRunAndTheNextRunRepairsIt) {
  const char* stride_text = std::getenv("FCI_COUNTDOWN_STRIDE");
  // A value that is unset, not a number, zero or negative falls back to 20.
  const std::uint64_t stride = stride_text != nullptr && std::atoi(stride_text) > 0 ? std::atoi(stride_text) : 20;
  const std::string module = ModuleWithLibraryBeside();
  ASSERT_EQ(Register(module), S_OK);
  // The two dumps are the reference states. The unregistered one is taken after a full round and
  // not from the empty hive, because unregistering leaves shared parent keys such as CLSID and
  // TypeLib behind.
  const std::string registered = hive::Dump();
  ASSERT_EQ(Unregister(module), S_OK);
  const std::string unregistered = hive::Dump();
  using platform::FailureMode;
  using platform::FailurePoint;
  int points = 0;
  for (FailureMode mode : {FailureMode::Once, FailureMode::FromThenOn}) {
    for (bool registering : {true, false}) {
      // With the default stride n runs 1, 21, 41 and so on. There is no upper bound in the loop
      // header: it ends with the first run that makes fewer than n changes.
      for (std::uint64_t n = 1;; n += stride) {
        SCOPED_TRACE((registering ? "register, change " : "unregister, change ") + std::to_string(n));
        // Stops a countdown that would otherwise go on for ever if every run kept reporting an
        // injected failure.
        ASSERT_LT(n, 10000u);
        // Puts the hive into the opposite state first, so the run under test has real work to do.
        // This happens before arming, so its changes are not counted.
        ASSERT_EQ(registering ? Unregister(module) : Register(module), S_OK);
        platform::ArmFailure(FailurePoint::RegistryWrite, n, mode);
        const HRESULT hr = registering ? Register(module) : Unregister(module);
        // Disarmed before anything else touches the hive; in FromThenOn mode the repair run below
        // would otherwise fail too.
        platform::DisarmFailures();
        // The run finished before its nth change, so nothing was injected: it must have succeeded,
        // and this combination of mode and direction is done.
        if (!platform::FailureInjected(FailurePoint::RegistryWrite)) {
          EXPECT_EQ(hr, S_OK);
          break;
        }
        ++points;
        EXPECT_TRUE(FAILED(hr)) << "a failed hive change passed as done: " << hr;
        // Repeats the same operation directly on the half-changed hive, with no cleaning up in
        // between. That is the repair being tested.
        ASSERT_EQ(registering ? Register(module) : Unregister(module), S_OK);
        EXPECT_EQ(hive::Dump(), registering ? registered : unregistered);
        // The loops would repeat the same failure for many values of n, so the first one ends the
        // test.
        if (HasFailure()) return;
      }
    }
  }
  std::cout << "registration countdown: " << points << " failing hive changes survived (every " << stride
            << ". change)\n";
}

TEST_F(Registration, RegistersTheTypeLibraryFromTheFileBesideTheModule) {
#if defined(_WIN32)
  GTEST_SKIP() << "the system registers type libraries in its own registry, not in the test's hive "
                  "(wine_module_test.py checks the keys regsvr32 leaves)";
#endif
  const std::string module = ModuleWithLibraryBeside();
  ASSERT_EQ(Register(module), S_OK);
  const std::string version = std::string("TypeLib\\") + kLibrary + "\\1.0";
  EXPECT_EQ(hive::Text(version), "HVC740 Library");
  // The path recorded is that of the library file beside the module, not of the module, and
  // HELPDIR is the folder that holds it.
  EXPECT_EQ(hive::Text(version + "\\409\\" + platform::TypeLibSystemKind()), dir() + "/hvc740.tlb");
  EXPECT_EQ(hive::Text(version + "\\FLAGS"), "0");
  EXPECT_EQ(hive::Text(version + "\\HELPDIR"), dir());
  const char* names[] = {"ICalibratorInfo", "ICalibratorDownload", "ICalibratorUpload"};
  // Index i pairs a name with the interface id at the same place in kInterfaces.
  for (int i = 0; i < 3; ++i) {
    const std::string key = std::string("Interface\\") + kInterfaces[i];
    EXPECT_EQ(hive::Text(key), names[i]);
    EXPECT_EQ(hive::Text(key + "\\TypeLib"), kLibrary);
    EXPECT_EQ(hive::Text(key + "\\TypeLib", "Version"), "1.0");
    EXPECT_EQ(hive::Text(key + "\\ProxyStubClsid32"), "{00020424-0000-0000-C000-000000000046}");
  }

  ASSERT_EQ(Unregister(module), S_OK);
  EXPECT_FALSE(hive::Exists(std::string("TypeLib\\") + kLibrary));
  for (const char* iid : kInterfaces) EXPECT_FALSE(hive::Exists(std::string("Interface\\") + iid));
  // Unregistering removes the library's own key but keeps the TypeLib parent, which other
  // libraries share.
  EXPECT_TRUE(hive::Exists("TypeLib"));
}

TEST_F(Registration, TypeLibraryComesFromTheModulesResourceFirst) {
  std::string module;
  // The path of the running test program takes the place of the module's path, and no library file
  // is written beside it by this test.
  ASSERT_EQ(com::ModulePath(res::ThisModule(), module), S_OK);  // this test program carries the resources
  platform::TypeLibrary library;
  std::string loaded_from;
  ASSERT_EQ(com::LoadServerTypeLib(module, library, loaded_from), S_OK);
  // A library read from a file would report that file's path; the module's own path shows that the
  // resource was used.
  EXPECT_EQ(loaded_from, module);
  EXPECT_EQ(library.name, "HVC740Lib");
}

// Nothing lies at this path or beside it, so the class keys are written and the type library step
// then fails. Unlike a script that fails part way, this failure does not undo the keys.
TEST_F(Registration, MissingTypeLibraryFailsButKeepsTheClassKeys) {
  const std::string module = dir() + "/lonely.so";
  EXPECT_EQ(Register(module), TYPE_E_CANTLOADLIBRARY);
  EXPECT_EQ(hive::Text(std::string(kFirstClass) + "\\InprocServer32"), module);
}

TEST_F(Registration, RegisteringAgainResetsTheSettingsSubkey) {
  const std::string module = ModuleWithLibraryBeside();
  ASSERT_EQ(Register(module), S_OK);
  // Stands for a setting stored after registration. Registering again replaces the whole class
  // key, so the setting is lost together with the stray Extra key.
  hive::Write(std::string(kFirstClass) + "\\Data", "Retries", "7");
  hive::Write(std::string(kFirstClass) + "\\Extra", "", "stale");
  ASSERT_EQ(Register(module), S_OK);
  EXPECT_FALSE(hive::Exists(std::string(kFirstClass) + "\\Data"));
  EXPECT_FALSE(hive::Exists(std::string(kFirstClass) + "\\Extra"));
  // Shows that the key was written anew after being cleared, and not just removed.
  EXPECT_EQ(hive::Text(std::string(kFirstClass) + "\\ProgID"), "Varek.HVC740.1");
}

// The Data subkey is not part of what the script wrote, so it keeps the first class key and its
// name alive while the script's own subkeys go. The other classes have no such subkey and vanish
// whole.
TEST_F(Registration, UnregisteringAfterUseKeepsOnlyTheFirstClassKeyWithItsSettings) {
  const std::string module = ModuleWithLibraryBeside();
  ASSERT_EQ(Register(module), S_OK);
  hive::Write(std::string(kFirstClass) + "\\Data", "Retries", "7");
  ASSERT_EQ(Unregister(module), S_OK);

  EXPECT_EQ(hive::Text(kFirstClass), "Varek HVC 740 Calibrator");
  EXPECT_EQ(hive::Text(std::string(kFirstClass) + "\\Data", "Retries"), "7");
  for (const char* gone :
       {"ProgID", "VersionIndependentProgID", "InprocServer32", "TypeLib", "Implemented Categories"}) {
    EXPECT_FALSE(hive::Exists(std::string(kFirstClass) + "\\" + gone)) << gone;
  }
  for (const ClassRow& row : kClasses) {
    // Compares pointers and not text. That is enough to pick out the first row, because row refers
    // to the element of kClasses itself.
    if (row.clsid != kClasses[0].clsid) {
      EXPECT_FALSE(hive::Exists(ClassKey(row))) << row.clsid;
    }
    EXPECT_FALSE(hive::Exists(row.prog_id)) << row.prog_id;
    EXPECT_FALSE(hive::Exists(row.vi_prog_id)) << row.vi_prog_id;
  }
  EXPECT_FALSE(hive::Exists(std::string("Component Categories\\") + kCategory));
  // The parent keys are shared with other classes and categories, so they remain even when nothing
  // of this module is left in them.
  EXPECT_TRUE(hive::Exists("CLSID"));
  EXPECT_TRUE(hive::Exists("Component Categories"));
}

TEST_F(Registration, CategoryKeyWithOtherSubkeysStaysWithoutItsValue) {
  const std::string module = ModuleWithLibraryBeside();
  ASSERT_EQ(Register(module), S_OK);
  const std::string category = std::string("Component Categories\\") + kCategory;
  // A subkey from someone else keeps the category key from being deleted, yet the value that
  // registration wrote there must still go.
  hive::Write(category + "\\Someone", "", "else");
  ASSERT_EQ(Unregister(module), S_OK);
  EXPECT_TRUE(hive::Exists(category + "\\Someone"));
  EXPECT_EQ(hive::Text(category, "800"), "<none>");
}

TEST_F(Registration, UnregisteringWhatWasNeverRegisteredSucceeds) {
  EXPECT_EQ(Unregister(ModuleWithLibraryBeside()), S_OK);
  EXPECT_FALSE(hive::Exists("CLSID"));  // NoRemove creates nothing either
}

TEST_F(Registration, ModulePathWithSingleQuotesRegistersIntact) {
  // The name has both single and doubled quotes. The script delimits strings with single quotes,
  // so the path has to be doubled on its way in and halved when read; a doubled pair that was
  // there from the start must come out as a pair.
  const std::string module = ModuleWithLibraryBeside("it's a ''module''.so");
  ASSERT_EQ(Register(module), S_OK);
  for (const ClassRow& row : kClasses) EXPECT_EQ(hive::Text(ClassKey(row) + "\\InprocServer32"), module);
}

// Each quote is doubled by itself: one becomes two, and the pair at the end becomes four.
TEST(RegistryScript, QuotesAreDoubledForTheScript) { EXPECT_EQ(com::QuoteForScript("/a/it's/b''"), "/a/it''s/b''''"); }

// A hive for scripts written in the tests themselves, without the module's script or a type
// library.
class Script : public TempHive {};

// Inside a string, two quotes stand for one and %% for a percent sign. The replacement for NAME
// goes in with its quote doubled, because it is put into the script text before strings are read;
// the stored value has one quote again.
TEST_F(Script, ValuesNamesAndReplacements) {
  const char* script =
      "HKCR { T = s 'a ''quoted'' %%text' { val Count = d 0x10 val 'Two Words' = s '%NAME%' "
      "'Sub Key' { } } }";
  ASSERT_EQ(com::ApplyRegistryScript(script, {{"NAME", "it''s"}}, ScriptMode::Register), S_OK);
  EXPECT_EQ(hive::Text("T"), "a 'quoted' %text");
  EXPECT_EQ(hive::Text("T", "Two Words"), "it's");
  EXPECT_TRUE(hive::Exists("T\\Sub Key"));
  platform::registry::Key key;
  ASSERT_EQ(
      platform::registry::OpenKey(platform::registry::Root::ClassesRoot, "T", platform::registry::Access::Query, key),
      platform::registry::Status::Ok);
  // The size variable tells QueryValue how much room count has, so it is set before the call.
  std::uint32_t type = 0, count = 0, size = sizeof count;
  ASSERT_EQ(platform::registry::QueryValue(key, "Count", &type, &count, size), platform::registry::Status::Ok);
  EXPECT_EQ(type, platform::registry::kTypeDword);
  EXPECT_EQ(count, 16u);
  // Closed here so that no handle to T is open when Unregister deletes the key.
  key.Close();

  // NAME has another value than at registration, and T still goes: removal does not depend on the
  // data stored.
  ASSERT_EQ(com::ApplyRegistryScript(script, {{"NAME", "x"}}, ScriptMode::Unregister), S_OK);
  EXPECT_FALSE(hive::Exists("T"));
}

// Several of these scripts name key A before their error, so A would exist if changes were made
// while reading. The whole script has to be read before the first key is written.
TEST_F(Script, UnreadableScriptsChangeNothing) {
  const char* const bad[] = {
      "HKCR { A = s 'x' { }",          // unclosed
      "HKCR { A = s 'unterminated }",  // unterminated string
      "HKXX { A }",                    // unknown root
      "HKCR { A = q 'x' }",            // unknown value type
      "HKCR { A = d 12z }",            // not a number
      "HKCR { val V = s 'x' }",        // a named value with no key
      "HKCR { A = s '%UNKNOWN%' }",    // no such replacement
      "HKCR { A = s '%MODULE' }",      // unterminated replacement
      "HKCR { = s 'x' }",              // no key name
  };
  // All the scripts run against the same hive, which works because none of them may leave anything
  // in it.
  for (const char* script : bad) {
    EXPECT_EQ(com::ApplyRegistryScript(script, {{"MODULE", "m"}}, ScriptMode::Register), E_INVALIDARG) << script;
    EXPECT_FALSE(hive::Exists("A")) << script;
  }
}

TEST_F(Script, RegistrationFailingPartWayIsUndone) {
  // The second key's name has an empty path component, which the hive refuses.
  const char* script = "HKCR { First = s 'x' { Inner = s 'y' } 'bad\\\\name' = s 'z' }";
  // Goes through RegisterServer, the call whose undoing of a failed script is checked here.
  const HRESULT hr = com::RegisterServer(script, dir() + "/m.so", 4);
  EXPECT_TRUE(FAILED(hr));
  // First and its subkey come before the refused key in the script, so they were already written
  // when it failed and had to be taken out again.
  EXPECT_FALSE(hive::Exists("First"));
}

TEST_F(Script, ForceRemoveReplacesAndNoRemoveKeeps) {
  // Keep holds something of someone else's, and Fresh already exists with a subkey that the script
  // does not know.
  hive::Write("Keep\\Old", "", "old");
  hive::Write("Keep\\Fresh\\Stale", "", "stale");
  const char* script = "HKCR { NoRemove Keep { ForceRemove Fresh = s 'new' } }";
  ASSERT_EQ(com::ApplyRegistryScript(script, {}, ScriptMode::Register), S_OK);
  // ForceRemove deletes the key with all its subkeys before writing it, which is why Stale is gone
  // although the script does not mention it.
  EXPECT_FALSE(hive::Exists("Keep\\Fresh\\Stale"));
  EXPECT_EQ(hive::Text("Keep\\Fresh"), "new");
  // Unregistering still goes into a NoRemove key: Fresh below it is deleted, while Keep and its
  // Old subkey stay.
  ASSERT_EQ(com::ApplyRegistryScript(script, {}, ScriptMode::Unregister), S_OK);
  EXPECT_FALSE(hive::Exists("Keep\\Fresh"));
  EXPECT_EQ(hive::Text("Keep\\Old"), "old");
}

}  // namespace
