/*
 * Checks the simulated technician's work: procedures played into as-found and as-left results, and
 * the result files written from them. PlayFieldTest is tried directly on parsed procedures, for
 * readings, headings and repeatability, while RunField works on a store, for file names, dates,
 * serial numbers and a full memory. Reader takes the files apart by its own code, so a mistake in
 * the formatter is not hidden by a matching one in the parser. MakeProcedure supplies the
 * procedures that differ from the shared transmitter one.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "sim/field_run.h"
#include "sim_test_support.h"

namespace {

// A reader written from the result file rules alone, independent of the simulator's code:
// keys by first occurrence, the value after the line's last TAB; the heading line after the
// RECORD TYPE line; rows from the third line after it.
struct Reader {
  std::string text;

  // For "FILENAME", TAB, "PT-101.1", CR the key is at 0, the TAB at 8 and the CR at 17, which
  // leaves the 8 characters from 9 on. A TAB found before the key belongs to an earlier line, so
  // the key's own line has no value and counts as missing.
  std::string Value(const std::string& key) const {
    const std::size_t at = text.find(key);
    if (at == std::string::npos) return "<missing>";
    const std::size_t cr = text.find('\r', at);
    const std::size_t tab = text.rfind('\t', cr);
    if (cr == std::string::npos || tab == std::string::npos || tab < at) return "<missing>";
    return text.substr(tab + 1, cr - tab - 1);
  }
  // Leading spaces are skipped here because from_chars does not accept them. A blank or unreadable
  // field gives 0.
  static double Number(const std::string& field) {
    const std::size_t start = field.find_first_not_of(' ');
    double value = 0;
    if (start != std::string::npos) std::from_chars(field.data() + start, field.data() + field.size(), value);
    return value;
  }
  // A line with n TABs gives n + 1 fields, empty ones included, so field 0 exists even for an
  // empty line.
  static std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
      fields.push_back(line.substr(start, tab - start));
    }
    fields.push_back(line.substr(start));
    return fields;
  }
  // Steps over the given number of line feeds, counted from the RECORD TYPE line: 1 gives the
  // headings, 3 the first row. The text must contain that line and enough line feeds after it.
  std::string LineAfterRecordType(int lines) const {
    std::size_t at = text.find("RECORD TYPE");
    for (int i = 0; i < lines; ++i) at = text.find('\n', at) + 1;
    return text.substr(at, text.find('\r', at) - at);
  }
  // The unit word of a heading field: its last word (after a trailing "(X)" is dropped),
  // taking in the word before while the word begins with 2, 4 or 6.
  static std::string UnitWord(std::string field) {
    if (field.ends_with(')')) field.resize(field.size() - 3);
    std::size_t space = field.rfind(' ');
    std::string word = field.substr(space + 1);
    // Units such as "inH2O 20C" are two words. The last word, 20C, begins with 2, so the word
    // before is taken in and the result begins with i, which ends the loop. If no space is left,
    // before + 1 wraps to 0 and the whole field is taken.
    while (!word.empty() && (word[0] == '2' || word[0] == '4' || word[0] == '6') && space != std::string::npos) {
      const std::size_t before = field.rfind(' ', space - 1);
      word = field.substr(before + 1);
      space = before;
    }
    return word;
  }
  // The serial number follows the first opening bracket after PRESSURE EXT and ends at the first
  // blank, TAB or line end.
  std::string SensorSerial() const {
    const std::size_t at = text.find("PRESSURE EXT");
    if (at == std::string::npos) return "<missing>";
    const std::size_t open = text.find('(', at) + 1;
    return text.substr(open, text.find_first_of(" \t\r\n", open) - open);
  }
};

// Builds the quoted, CR-separated text that ParseProcedure reads. Limits are passed as text so
// that a test controls their exact spelling, and an empty type leaves the T: line out altogether.
std::string MakeProcedure(const std::string& name, const std::string& type, const std::string& in_low,
                          const std::string& in_high, const std::string& in_label, const std::string& out_low,
                          const std::string& out_high, const std::string& out_label, bool square_root,
                          const std::vector<std::string>& points) {
  std::string text = "\"NM:" + name + "\r";
  if (!type.empty()) text += "T:" + type + "\r";
  text += "IL:" + in_low + " " + in_label + "\rIH:" + in_high + " " + in_label + "\rOL:" + out_low + " " + out_label +
          "\rOH:" + out_high + " " + out_label + "\rNP:" + std::to_string(points.size()) + "\rMP:\r";
  // The TA line names the output range before the input range, the reverse of the IL to OH lines
  // above. For FT-5 below it reads TA=4.0,20.0,0.0,100.0,0,1,0.50.
  text +=
      "TA=" + out_low + "," + out_high + "," + in_low + "," + in_high + ",0," + (square_root ? "1" : "0") + ",0.50\r";
  for (const std::string& point : points) text += "TP=" + point + ",0.2500,1\r";
  return text + "\"";
}

// A text that fails to parse is reported with its reason, and the test goes on with an empty
// procedure, since a function returning a value cannot use ASSERT.
sim::Procedure Parse(const std::string& text) {
  const sim::ParsedProcedure parsed = sim::ParseProcedure(text);
  EXPECT_TRUE(parsed.procedure.has_value()) << parsed.reason;
  return parsed.procedure.value_or(sim::Procedure{});
}

// Gives the largest deviation in percent of a 16 mA span, so it suits 4 to 20 mA outputs only:
// 12.08 where 12 is ideal counts as 0.5. The ideal is a plain function pointer, so the lambdas
// passed in must capture nothing.
double MaxErrorPct(const sim::ResultRecord& record, double (*ideal)(double)) {
  double worst = 0;
  for (const auto& row : record.rows) worst = std::max(worst, std::fabs(row.output - ideal(row.input)) / 16.0 * 100.0);
  return worst;
}

const sim::Stamp kStart{2024, 3, 15, 9, 30};

TEST(SimFieldRun, ResultFilesReadBackIntoTheValuesMeant) {
  const sim::Procedure procedure = Parse(simtest::TransmitterProcedure());
  const sim::FieldTest test = sim::PlayFieldTest(procedure, 7, kStart, "HVC740 74012345");
  for (const sim::ResultRecord* record : {&test.as_found, &test.as_left}) {
    const Reader file{sim::FormatResultFile(*record)};
    EXPECT_EQ(file.Value("FILENAME"), record->file_name);
    EXPECT_EQ(file.Value("DUT S/N"), record->dut_serial);
    EXPECT_EQ(file.Value("USER ID"), record->user_id);
    EXPECT_EQ(file.Value("DATE:"), record->date);
    EXPECT_EQ(file.Value("TIME:"), record->time);
    EXPECT_EQ(file.Value("AMBIENT TEMP"), record->ambient_text);
    EXPECT_EQ(file.Value("NO. OF POINTS"), "5");
    EXPECT_EQ(file.Value("RECORD TYPE"), "0");
    EXPECT_EQ(file.SensorSerial(), record->sensor_serial.value_or("<none>"));
    const auto headings = Reader::Fields(file.LineAfterRecordType(1));
    EXPECT_LT(file.LineAfterRecordType(1).size(), 60u);
    EXPECT_EQ(Reader::UnitWord(headings.at(0)), "mA");
    EXPECT_EQ(Reader::UnitWord(headings.at(1)), "psi");
    ASSERT_EQ(record->rows.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
      const auto fields = Reader::Fields(file.LineAfterRecordType(3 + static_cast<int>(i)));
      // Compared without tolerance: the record must hold the very values its file shows, already
      // rounded to the printed digits.
      EXPECT_EQ(Reader::Number(fields.at(0)), record->rows[i].output);
      EXPECT_EQ(Reader::Number(fields.at(1)), record->rows[i].input);
      EXPECT_EQ(record->rows[i].input, 25.0 * static_cast<double>(i));
    }
  }
  EXPECT_EQ(test.as_found.file_name, "PT-101.1");
  EXPECT_EQ(test.as_left.file_name, "PT-101.2");
  EXPECT_EQ(test.as_found.date, "15/03/2024");
  // The as-found test is at 09:30, and the as-left one follows twelve minutes later.
  EXPECT_EQ(test.as_left.time, "09:42");
  EXPECT_EQ(test.as_found.dut_serial, test.as_left.dut_serial);
}

TEST(SimFieldRun, DeviceIsOffAsFoundAndCloseAsLeft) {
  const sim::Procedure linear = Parse(simtest::TransmitterProcedure());
  const sim::Procedure root = Parse(
      MakeProcedure("FT-5", "D", "0.0", "100.0", "inH2O 20C", "4.0", "20.0", "mA", true, {"0.0", "25.0", "100.0"}));
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    const sim::FieldTest test = sim::PlayFieldTest(linear, seed, kStart, "");
    const auto line = [](double psi) { return 4.0 + 16.0 * psi / 100.0; };
    // As found: up to 1.2 times the 0.5 % limit plus noise; as left: a sixth of that.
    EXPECT_LE(MaxErrorPct(test.as_found, line), 0.63) << seed;
    // 1.2 times 0.5 is 0.60, and a sixth of that is 0.10. The bounds of 0.63 and 0.12 leave 0.03
    // and 0.02 for noise.
    EXPECT_LE(MaxErrorPct(test.as_left, line), 0.12) << seed;
    const sim::FieldTest flow = sim::PlayFieldTest(root, seed, kStart, "");
    // The output follows the root of the input: 25 of 100 gives half the span, 12 mA.
    const auto sqrt_line = [](double h) { return 4.0 + 16.0 * std::sqrt(h / 100.0); };
    EXPECT_LE(MaxErrorPct(flow.as_left, sqrt_line), 0.12) << seed;
  }
  // The same seed must give the same file byte for byte, and another seed a different one.
  const auto a = sim::PlayFieldTest(linear, 3, kStart, "");
  EXPECT_EQ(sim::FormatResultFile(a.as_found),
            sim::FormatResultFile(sim::PlayFieldTest(linear, 3, kStart, "").as_found));
  EXPECT_NE(sim::FormatResultFile(a.as_found),
            sim::FormatResultFile(sim::PlayFieldTest(linear, 4, kStart, "").as_found));
}

TEST(SimFieldRun, HeadingsCarryTheUnitLabelsOfEachKindOfTest) {
  const struct {
    sim::Procedure procedure;
    int record_type;
    const char* output_unit;
    const char* input_unit;
    // Whether the file names an external pressure sensor: expected where the input is a pressure,
    // not for the mA to V procedure.
    bool sensor;
  } cases[] = {
      {Parse(MakeProcedure("DP-1", "A", "0.0", "50.0", "inH2O 20C", "0.0", "50.0", "inH2O 20C", false, {"50.0"})), 1,
       "inH2O 20C", "inH2O 20C", true},
      {Parse(MakeProcedure("PT-9", "", "0.0", "10.0", "bar", "0.0", "145.0", "psi", false, {"5.0"})), 0, "psi", "bar",
       true},
      {Parse(MakeProcedure("TT-7", "", "4.0", "20.0", "mA", "1.0", "5.0", "V", false, {"4.0", "20.0"})), 0, "V", "mA",
       false},
  };
  for (const auto& c : cases) {
    const sim::ResultRecord record = sim::PlayFieldTest(c.procedure, 1, kStart, "").as_found;
    const Reader file{sim::FormatResultFile(record)};
    const auto headings = Reader::Fields(file.LineAfterRecordType(1));
    EXPECT_EQ(file.Value("RECORD TYPE"), std::to_string(c.record_type)) << c.procedure.name;
    EXPECT_EQ(Reader::UnitWord(headings.at(0)), c.output_unit) << c.procedure.name;
    EXPECT_EQ(Reader::UnitWord(headings.at(1)), c.input_unit) << c.procedure.name;
    EXPECT_EQ(file.text.find("PRESSURE EXT") != std::string::npos, c.sensor) << c.procedure.name;
  }
}

// The technician types the serial number on the device's nameplate, found by the procedure's
// name; with the fault other-serial, or without a nameplate, one from the seed that is not it.
TEST(SimFieldRun, TechnicianTypesTheSerialNumberOnTheNameplate) {
  // What a run over PT-101 records: the DUT S/N of both files, and the as-found readings.
  const auto run = [](const std::map<std::string, std::string>& nameplates, bool other_serial) {
    sim::InMemoryStore store;
    store.Write("PT-101", simtest::TransmitterProcedure(), kStart);
    sim::FieldRunOptions options;
    options.end = kStart;
    options.nameplates = nameplates;
    options.faults.other_serial = other_serial;
    EXPECT_EQ(sim::RunField(store, options).ran.size(), 1u);
    const Reader found{store.Read("PT-101.1").value_or("")};
    const Reader left{store.Read("PT-101.2").value_or("")};
    EXPECT_EQ(found.Value("DUT S/N"), left.Value("DUT S/N"));
    return std::pair(found.Value("DUT S/N"), found.LineAfterRecordType(3));
  };
  // The reference for the rows below: without a nameplate or the fault, the serial number comes
  // from the seed. The runs differ only in nameplates and the fault, so the same number and
  // readings can be expected again.
  const auto [drawn, readings] = run({}, false);
  EXPECT_EQ(drawn.size(), 8u) << drawn;
  const struct {
    const char* what;
    std::map<std::string, std::string> nameplates;
    bool other_serial;
    std::string typed;  // empty: another than the nameplate's, of the seed
  } cases[] = {
      {"on the nameplate", {{"PT-101", "TX123456"}, {"FT-201", "DP778812"}}, false, "TX123456"},
      {"in the instrument's characters", {{"PT-101", "N\xBA 7;\"A"}}, false, "N\xBA 7;\"A"},
      {"only other devices named", {{"FT-201", "DP778812"}}, false, drawn},
      {"none", {}, true, drawn},
      {"another device's", {{"PT-101", "TX123456"}}, true, ""},
      {"another even where the seed drew the nameplate's", {{"PT-101", drawn}}, true, ""},
  };
  for (const auto& c : cases) {
    // Names the row in failures raised inside run as well, which does not know which case it
    // serves.
    SCOPED_TRACE(c.what);
    const auto [typed, typed_readings] = run(c.nameplates, c.other_serial);
    if (!c.typed.empty()) {
      EXPECT_EQ(typed, c.typed);
    } else {
      // The number cannot be written into the table, so only its rule is checked: it differs from
      // the nameplate and still begins with TX. Rows with an empty typed must name PT-101, or at()
      // throws.
      EXPECT_NE(typed, c.nameplates.at("PT-101"));
      EXPECT_EQ(typed.rfind("TX", 0), 0u) << typed;
    }
    // Whatever is typed, the device and its readings are the same.
    EXPECT_EQ(typed_readings, readings);
  }
}

// The technician worked before the field run: each procedure as found, adjusted and as left
// twelve minutes later, the last as left at the run's own minute.
TEST(SimFieldRun, TestsAreDatedBeforeTheRun) {
  // Three procedures make six files twelve minutes apart, so the first is 60 minutes before the
  // end. The second row steps back over midnight and a month end into a leap day.
  const struct {
    sim::Stamp end;
    std::vector<std::string> expected;  // date and time of PA.1, PA.2, PB.1, PB.2, ...
    int procedures;
  } cases[] = {
      {{2024, 3, 15, 9, 30},
       {"15/03/2024 08:30", "15/03/2024 08:42", "15/03/2024 08:54", "15/03/2024 09:06", "15/03/2024 09:18",
        "15/03/2024 09:30"},
       3},
      {{2024, 3, 1, 0, 5}, {"29/02/2024 23:53", "01/03/2024 00:05"}, 1},
  };
  for (const auto& c : cases) {
    sim::InMemoryStore store;
    std::vector<std::string> files;
    for (int i = 0; i < c.procedures; ++i) {
      const std::string name = std::string("P") + static_cast<char>('A' + i);
      store.Write(name, simtest::TransmitterProcedure(name), kStart);
      files.push_back(name + ".1");
      files.push_back(name + ".2");
    }
    sim::FieldRunOptions options;
    options.end = c.end;
    // Must stop the test on failure, because the reads below dereference the result files without
    // a check.
    ASSERT_EQ(sim::RunField(store, options).ran.size(), static_cast<std::size_t>(c.procedures));
    std::vector<std::string> dated;
    for (const std::string& name : files) {
      const Reader file{*store.Read(name)};
      dated.push_back(file.Value("DATE:") + " " + file.Value("TIME:"));
    }
    EXPECT_EQ(dated, c.expected);
  }
}

TEST(SimFieldRun, RunsStoredProceduresAndReportsWhatItCouldNot) {
  sim::InMemoryStore store;
  store.Write("PT-101", simtest::TransmitterProcedure(), kStart);
  store.Write("TT-7", MakeProcedure("TT-7", "", "4.0", "20.0", "mA", "1.0", "5.0", "V", false, {"4.0"}), kStart);
  store.Write("JUNK", "not a procedure", kStart);
  // Unlike JUNK, this file is neither run nor reported: the run over the whole store below names
  // one problem only.
  store.Write("OLD.1", "x", kStart);

  sim::FieldRunOptions named;
  // With tags given, only these are tried: the unknown one becomes a problem, and PT-101 stays
  // without results although it is stored.
  named.tags = {"TT-7", "NOPE"};
  const sim::FieldRunReport first = sim::RunField(store, named);
  EXPECT_EQ(first.ran, std::vector<std::string>{"TT-7"});
  ASSERT_EQ(first.problems.size(), 1u);
  EXPECT_NE(first.problems[0].find("NOPE"), std::string::npos);
  EXPECT_FALSE(store.Read("PT-101.1").has_value());

  // Without tags the whole store is taken. TT-7 runs a second time, so existing results are no
  // obstacle.
  const sim::FieldRunReport all = sim::RunField(store, {});
  EXPECT_EQ(all.ran, (std::vector<std::string>{"PT-101", "TT-7"}));
  ASSERT_EQ(all.problems.size(), 1u);
  EXPECT_NE(all.problems[0].find("JUNK"), std::string::npos);
  for (const char* name : {"PT-101.1", "PT-101.2", "TT-7.1", "TT-7.2"}) {
    const auto text = store.Read(name);
    ASSERT_TRUE(text.has_value()) << name;
    EXPECT_EQ(Reader{*text}.Value("FILENAME"), name);
  }
}

}  // namespace

namespace {

// Adds up the sizes of procedures and results alike, to set a capacity relative to what a store
// already holds.
std::size_t UsedBytes(sim::MemoryStore& store) {
  std::size_t used = 0;
  for (const sim::FileEntry& entry : store.List()) used += entry.size;
  return used;
}

TEST(SimFieldRun, StopsAtAFullMemoryAndNamesWhatItLeft) {
  // 22 procedures: 64 file slots hold them and the two results of 21.
  sim::InMemoryStore store;
  std::vector<std::string> names;
  for (int i = 0; i < 22; ++i) {
    names.push_back(std::string("P") + static_cast<char>('A' + i));
    store.Write(names.back(), MakeProcedure(names.back(), "", "4.0", "20.0", "mA", "1.0", "5.0", "V", false, {"4.0"}),
                kStart);
  }
  const sim::FieldRunReport slots = sim::RunField(store, {});
  // 22 procedures and 42 results fill the 64 slots, so PV, the last, finds no room for its pair.
  EXPECT_EQ(slots.ran, std::vector<std::string>(names.begin(), names.end() - 1));
  EXPECT_EQ(slots.not_run, std::vector<std::string>{"PV"});
  ASSERT_EQ(slots.problems.size(), 1u);
  EXPECT_EQ(slots.problems[0], "the memory is full (no free file slot of 64): not run: PV");
  EXPECT_EQ(store.List().size(), 64u);
  EXPECT_FALSE(store.Read("PV.1").has_value());

  // Running again replaces the results, which therefore still fit exactly.
  sim::FieldRunOptions exact;
  // No byte is spare here, so the run succeeds only if the space of the results being replaced
  // counts as free.
  exact.capacity = UsedBytes(store);
  EXPECT_EQ(sim::RunField(store, exact).ran.size(), 21u);

  // Bytes: not even the first pair of results fits beside the procedures.
  sim::InMemoryStore small;
  small.Write("PA", *store.Read("PA"), kStart);
  small.Write("PB", *store.Read("PB"), kStart);
  sim::FieldRunOptions tight;
  // Ten spare bytes are less than one result file needs. The run stops at PA and lists PB as not
  // run too, and the unchanged count of two files shows that no half pair was left behind.
  tight.capacity = UsedBytes(small) + 10;
  const sim::FieldRunReport bytes = sim::RunField(small, tight);
  EXPECT_TRUE(bytes.ran.empty());
  EXPECT_EQ(bytes.not_run, (std::vector<std::string>{"PA", "PB"}));
  ASSERT_EQ(bytes.problems.size(), 1u);
  EXPECT_NE(bytes.problems[0].find("bytes): not run: PA, PB"), std::string::npos) << bytes.problems[0];
  EXPECT_EQ(small.List().size(), 2u);
}

}  // namespace
