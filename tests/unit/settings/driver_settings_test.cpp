// The settings record, its table and its persistence in the registry.
#include "settings/driver_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "tests/support/listing_order.h"
#include "tests/support/temp_hive.h"

namespace reg = platform::registry;
using reg::Root;
using reg::Status;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Every class keeps its settings under the first class's id.
constexpr char kDataKey[] = "CLSID\\{FF5EFD4D-7B15-11D1-B326-00001CBE02AA}\\Data";

// Lowest byte first, as the registry values here hold a DWORD: 300 is 0x12C and gives 2C 01 00 00.
Bytes Le32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}

// A registry value as plain data; the defaulted equality lets one matcher compare name, type and
// every byte together.
struct Stored {
  std::string name;
  std::uint32_t type;
  Bytes data;
  bool operator==(const Stored&) const = default;
};
// Lets a failed match print readable values. The cast to int matters: a std::uint8_t would be
// printed as a character.
std::ostream& operator<<(std::ostream& out, const Stored& s) {
  out << s.name << " type " << s.type << " [";
  for (auto b : s.data) out << ' ' << int(b);
  return out << " ]";
}

// A key that cannot be opened gives an empty list and no failure here, so the caller's matcher is
// what reports a missing key.
std::vector<Stored> StoredValues(const std::string& path) {
  reg::Key key;
  std::vector<reg::Value> values;
  if (reg::OpenKey(Root::ClassesRoot, path, reg::Access::Query, key) != Status::Ok) return {};
  EXPECT_EQ(reg::ListValues(key, values), Status::Ok);
  std::vector<Stored> out;
  for (auto& v : values) out.push_back({v.name, v.type, v.data});
  return out;
}

// The settings record is one object shared by the whole process, so it is zeroed before each test;
// otherwise values loaded or set by one test would reach the next.
class DriverSettingsTest : public TempHive {
 protected:
  void SetUp() override {
    TempHive::SetUp();
    TheDriverSettings() = DriverSettings{};
  }
};

TEST(DriverSettingsRecord, IsAllZeroWhenTheModuleLoads) {
  // Checked in a fresh process, which no other test has touched.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The threadsafe style runs the statement in a newly started copy of the test program, so the
  // record there has been through nothing but static initialisation. The comparison travels back
  // as the exit code: 0 for equal, 1 for different.
  EXPECT_EXIT(
      {
        DriverSettings zero{};
        std::exit(std::memcmp(&TheDriverSettings(), &zero, sizeof zero) == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// With no key in the hive, a load has two effects, and both are checked: the defaults go into the
// record, and the same three defaults are written to the registry.
TEST_F(DriverSettingsTest, FirstLoadCreatesTheKeyWithTheDefaults) {
  std::strcpy(TheDriverSettings().DriverVersion, "1.3");
  LoadDriverSettings();
  const DriverSettings& s = TheDriverSettings();
  EXPECT_EQ(s.Retries, 3);
  EXPECT_EQ(s.RetryTimeoutMs, 1000u);
  EXPECT_EQ(s.PctMemUsable, 50u);
  EXPECT_STREQ(s.DriverVersion, "1.3");  // display fields are not the loader's
  EXPECT_EQ(s.BaudRate, 0);

  EXPECT_THAT(StoredValues(kDataKey),
              testsupport::InCreationOrder(Stored{"Retries", reg::kTypeDword, Le32(3)},
                                           Stored{"RetryTimeoutMs", reg::kTypeDword, Le32(1000)},
                                           Stored{"PctMemUsable", reg::kTypeDword, Le32(50)}));
  // One key for all four classes, and nothing else under CLSID.
  reg::Key clsid;
  std::vector<std::string> names;
  ASSERT_EQ(reg::OpenKey(Root::ClassesRoot, "CLSID", reg::Access::Query, clsid), Status::Ok);
  ASSERT_EQ(reg::ListSubkeys(clsid, names), Status::Ok);
  EXPECT_THAT(names, ::testing::ElementsAre("{FF5EFD4D-7B15-11D1-B326-00001CBE02AA}"));
}

TEST_F(DriverSettingsTest, OnlyFourByteDwordsAreTakenAndNothingIsWrittenBack) {
  // The first three fields are the value put in the registry; the rest is what the record must
  // hold after the load. A 3, 1000 or 50 there is the default, expected wherever the stored value
  // is absent or refused. Rows that leave out reply_driven expect 0.
  struct Case {
    const char* name;
    std::uint32_t type;
    Bytes data;
    std::uint8_t retries;
    std::uint32_t timeout;
    std::uint32_t pct;
    std::uint32_t reply_driven = 0;
  };
  // The first row shows the narrowing: 300 is 0x12C, and its low byte 0x2C is 44. A refused value
  // is not converted: the string "7" gives the default 3, not 7.
  const Case cases[] = {
      {"Retries", reg::kTypeDword, Le32(300), 44, 1000, 50},  // only the low 8 bits
      {"RetryTimeoutMs", reg::kTypeDword, Le32(0), 3, 0, 50},
      {"PctMemUsable", reg::kTypeDword, Le32(80), 3, 1000, 80},
      {"retries", reg::kTypeDword, Le32(9), 9, 1000, 50},  // names ignore case
      {"Retries", reg::kTypeString, {'7', 0}, 3, 1000, 50},
      {"Retries", reg::kTypeBinary, Le32(7), 3, 1000, 50},
      {"Retries", reg::kTypeDword, {7, 0}, 3, 1000, 50},                 // too short for a DWORD
      {"Retries", reg::kTypeDword, Bytes(40, 7), 3, 1000, 50},           // too long for a DWORD
      {"RetryTimeoutMs", reg::kTypeDword, Bytes(2000, 1), 3, 1000, 50},  // larger than the read buffer
      {"ReplyDriven", reg::kTypeDword, Le32(1), 3, 1000, 50, 1},         // the opt-in setting, read alike
      {"ReplyDriven", reg::kTypeString, {'1', 0}, 3, 1000, 50, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " of type " + std::to_string(c.type) + ", " + std::to_string(c.data.size()) +
                 " bytes");
    // Each case needs a hive without the previous case's value. NotFound is accepted because the
    // first case has nothing to delete.
    const Status cleared = reg::DeleteTree(Root::ClassesRoot, "CLSID");
    ASSERT_TRUE(cleared == Status::Ok || cleared == Status::NotFound) << reg::StatusName(cleared);
    reg::Key key;
    // Creating the key beforehand matters: with no key at all the load would store the defaults,
    // and the check that nothing is written back could not hold.
    ASSERT_EQ(reg::CreateKey(Root::ClassesRoot, kDataKey, key), Status::Ok);
    ASSERT_EQ(reg::SetValue(key, c.name, c.type, c.data.data(), static_cast<std::uint32_t>(c.data.size())), Status::Ok);
    // Fills the record with a pattern that no case expects, so a field the load failed to set
    // shows up as 0xAB bytes and cannot pass on a value left by the case before.
    std::memset(&TheDriverSettings(), 0xAB, sizeof(DriverSettings));

    LoadDriverSettings();
    EXPECT_EQ(TheDriverSettings().Retries, c.retries);
    EXPECT_EQ(TheDriverSettings().RetryTimeoutMs, c.timeout);
    EXPECT_EQ(TheDriverSettings().PctMemUsable, c.pct);
    EXPECT_EQ(TheDriverSettings().ReplyDriven, c.reply_driven);
    // Exactly one value may remain, with its own spelling, type and bytes: the load neither adds
    // the missing settings nor repairs a refused one.
    EXPECT_THAT(StoredValues(kDataKey), ::testing::ElementsAre(Stored{c.name, c.type, c.data}));
  }
}

TEST_F(DriverSettingsTest, SavedValuesLoadBack) {
  reg::Key key;
  ASSERT_EQ(reg::CreateKey(Root::ClassesRoot, kDataKey, key), Status::Ok);
  // A string where a DWORD belongs: the load passes over it, and the save further down must
  // replace its type as well as its data. It also puts Retries first in creation order.
  ASSERT_EQ(reg::SetString(key, "Retries", "old"), Status::Ok);
  LoadDriverSettings();  // the key is there: nothing is written

  DriverSettings& s = TheDriverSettings();
  s.Retries = 10;
  s.RetryTimeoutMs = 4999;
  // The largest 32-bit value must survive both ways, so neither save nor load limits the share to
  // a percentage.
  s.PctMemUsable = 0xFFFFFFFF;
  s.ReplyDriven = 1;  // only ever stored on purpose, never by the dialog's save
  SaveDriverSettings();
  EXPECT_THAT(StoredValues(kDataKey),
              testsupport::InCreationOrder(Stored{"Retries", reg::kTypeDword, Le32(10)},
                                           Stored{"RetryTimeoutMs", reg::kTypeDword, Le32(4999)},
                                           Stored{"PctMemUsable", reg::kTypeDword, Le32(0xFFFFFFFF)}));
  // s refers to the shared record itself, so this wipes what was saved and the checks below can
  // pass only on values read back from the registry.
  s = DriverSettings{};
  LoadDriverSettings();
  EXPECT_EQ(s.Retries, 10);
  EXPECT_EQ(s.RetryTimeoutMs, 4999u);
  EXPECT_EQ(s.PctMemUsable, 0xFFFFFFFFu);
}

// The Driver Properties dialog can save before anything loaded the record: the two values it
// edits are the user's, the usable-memory share is the one already stored (or the default).
TEST_F(DriverSettingsTest, ARecordNeverLoadedKeepsTheStoredMemoryShare) {
  struct Case {
    const char* label;
    std::optional<std::uint32_t> stored_pct;  // none: no key at all
    std::uint32_t saved_pct;
  };
  const Case cases[] = {{"a stored share is kept", 80, 80},
                        {"a stored 0 is kept, it was chosen", 0, 0},
                        {"no key: the default", std::nullopt, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Status cleared = reg::DeleteTree(Root::ClassesRoot, "CLSID");
    ASSERT_TRUE(cleared == Status::Ok || cleared == Status::NotFound) << reg::StatusName(cleared);
    // Tests whether a value is given, not whether it is nonzero: the stored 0 enters here too and
    // gets its key.
    if (c.stored_pct) {
      reg::Key key;
      ASSERT_EQ(reg::CreateKey(Root::ClassesRoot, kDataKey, key), Status::Ok);
      ASSERT_EQ(reg::SetDword(key, "PctMemUsable", *c.stored_pct), Status::Ok);
    }
    // A zeroed record stands for one never loaded, and no load comes before the save. Its
    // PctMemUsable is 0, so a save that simply copied the record would turn the stored 80 into 0.
    DriverSettings& s = TheDriverSettings();
    s = DriverSettings{};
    s.Retries = 5;
    s.RetryTimeoutMs = 2000;
    SaveDriverSettings();
    // Order is left out of the comparison: where a share was stored beforehand, PctMemUsable is
    // older than the two values the save adds.
    EXPECT_THAT(StoredValues(kDataKey),
                ::testing::UnorderedElementsAre(Stored{"Retries", reg::kTypeDword, Le32(5)},
                                                Stored{"RetryTimeoutMs", reg::kTypeDword, Le32(2000)},
                                                Stored{"PctMemUsable", reg::kTypeDword, Le32(c.saved_pct)}));
  }
}

// Runs the loader on a record, table and class id unrelated to the driver's own, so the result can
// depend only on the rows: the kind picks the conversion and the offset picks the field.
TEST_F(DriverSettingsTest, AnyTableIsHandledByTheKindOfEachRow) {
  struct Record {
    std::uint8_t byte;
    std::int32_t integer;
    std::uint32_t count;
    float real;
    float ureal;
    char text[8];
    std::int32_t check;
  };
  // A default is always given as 32 bits, whatever the field. The byte row keeps the low 8 of
  // 0x1FF, which is 0xFF; -5 travels as 0xFFFFFFFB; a float travels as its bit pattern, 1.5f as
  // 0x3FC00000.
  const SettingEntry table[] = {
      {"B", KindByte, 0x1FF, offsetof(Record, byte)},
      {"I", KindInt, static_cast<std::uint32_t>(-5), offsetof(Record, integer)},
      {"U", KindUInt, 7, offsetof(Record, count)},
      {"R", KindReal, std::bit_cast<std::uint32_t>(1.5f), offsetof(Record, real)},
      {"UR", KindUReal, std::bit_cast<std::uint32_t>(0.25f), offsetof(Record, ureal)},
      {"T", KindText, 0x41, offsetof(Record, text)},
      {"C", KindCheck, 1, offsetof(Record, check)},
  };
  const CLSID other = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
  // The last eight bytes of the id are split in the text: 01 02 form the fourth group and 03 to 08
  // the fifth.
  const char* other_key = "CLSID\\{12345678-9ABC-DEF0-0102-030405060708}\\Data";

  Record record{};
  // Values that differ from the defaults of the T and C rows, so a load that wrote to either field
  // would be noticed.
  std::strcpy(record.text, "keep");
  record.check = 9;
  // This id has no key yet, so the load takes the defaults and also stores them, which the listing
  // below relies on.
  LoadSettings(other, table, std::size(table), &record);
  EXPECT_EQ(record.byte, 0xFF);
  EXPECT_EQ(record.integer, -5);
  EXPECT_EQ(record.count, 7u);
  EXPECT_EQ(record.real, 1.5f);
  EXPECT_EQ(record.ureal, 0.25f);
  EXPECT_STREQ(record.text, "keep");  // kinds other than the five are passed over
  EXPECT_EQ(record.check, 9);
  // Saving writes every row as a DWORD: the byte widened, a float as its bits, other kinds 0.
  EXPECT_THAT(
      StoredValues(other_key),
      testsupport::InCreationOrder(
          Stored{"B", reg::kTypeDword, Le32(0xFF)}, Stored{"I", reg::kTypeDword, Le32(0xFFFFFFFB)},
          Stored{"U", reg::kTypeDword, Le32(7)}, Stored{"R", reg::kTypeDword, Le32(std::bit_cast<std::uint32_t>(1.5f))},
          Stored{"UR", reg::kTypeDword, Le32(std::bit_cast<std::uint32_t>(0.25f))},
          Stored{"T", reg::kTypeDword, Le32(0)}, Stored{"C", reg::kTypeDword, Le32(0)}));

  reg::Key key;
  ASSERT_EQ(reg::OpenKey(Root::ClassesRoot, other_key, reg::Access::Full, key), Status::Ok);
  ASSERT_EQ(reg::SetDword(key, "R", std::bit_cast<std::uint32_t>(-2.0f)), Status::Ok);
  ASSERT_EQ(reg::SetDword(key, "I", 42), Status::Ok);
  // A well-formed DWORD is now stored for the text row and must still be ignored: the kind in the
  // table decides, not what the registry holds.
  ASSERT_EQ(reg::SetDword(key, "T", 0x41414141), Status::Ok);
  // The key exists now, so this load reads it. The C row was stored as 0 earlier, yet the field
  // must stay 9.
  LoadSettings(other, table, std::size(table), &record);
  EXPECT_EQ(record.real, -2.0f);
  EXPECT_EQ(record.integer, 42);
  EXPECT_STREQ(record.text, "keep");
  EXPECT_EQ(record.check, 9);
}

TEST_F(DriverSettingsTest, WithoutAHiveTheDefaultsLiveInMemory) {
#if defined(_WIN32)
  GTEST_SKIP() << "a hive file that cannot be made; the Windows backend is the system registry";
#endif
  reg::ResetHive();
  // No path can lie below a regular file, whatever rights the test runs with, so creating the hive
  // is bound to fail.
  const std::string blocker = dir() + "/blocker";  // a file where the hive's folder should be
  std::FILE* f = std::fopen(blocker.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  platform::SetEnvironment("FCI_REGISTRY", blocker + "/hive.sqlite");

  // The fixture zeroed the record, so the numbers checked next must come from this load even
  // though no hive can be opened.
  LoadDriverSettings();
  EXPECT_EQ(TheDriverSettings().Retries, 3);
  EXPECT_EQ(TheDriverSettings().RetryTimeoutMs, 1000u);
  EXPECT_EQ(TheDriverSettings().PctMemUsable, 50u);
  SaveDriverSettings();  // nowhere to write; passes quietly
  EXPECT_EQ(TheDriverSettings().Retries, 3);
}

}  // namespace
