/*
 * Checks the pressure and electrical unit tables row by row, then the lookups by code and by
 * label, and last the range limits a row sets for each side. Rows carry string ids in place of
 * text, so labels and channels are loaded from the module's strings before they are compared. The
 * table tests pin the codes that the later tests look up: 58 and 36 for the two voltage rows, 39
 * for milliampere and 6 for psi. A wrong row can therefore fail several tests, and the table tests
 * are the ones to read first.
 */
#include "units/unit_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/module_resources.h"

namespace {

std::string Text(unsigned id) {
  char buffer[64];
  res::LoadModuleString(id, buffer, sizeof buffer);
  return buffer;
}

// Counts the rows before the end marker, which is not counted itself. A table without a
// kUnitTableEnd row would send the loop past its array.
int RowCount(const UnitRow* table) {
  int count = 0;
  while (table[count].code != kUnitTableEnd) ++count;
  return count;
}

struct PressureCase {
  std::uint16_t code;
  const char* label;
  std::int32_t unit_number;
};

TEST(PressureUnitTable, HoldsEveryRowInOrder) {
  const std::vector<PressureCase> expected = {
      {6, "psi", 16},        {5, "mmHg", 8},         {2, "inHg", 18},      {1, "inH2O 20C", 19},
      {238, "inH2O 4C", 20}, {145, "inH2O 60F", 24}, {3, "ftH2O 20C", 21}, {237, "MPa", 5},
      {12, "kPa", 4},        {11, "Pa", 2},          {7, "bar", 1},        {8, "mbar", 0},
      {10, "kg/cm2", 6},     {4, "mmH2O", 11},       {13, "torr", 14},     {14, "atm", 15},
  };
  // The loop below indexes the table by the expected count, so a shorter table has to stop the
  // test here before a row beyond its end is read.
  ASSERT_EQ(RowCount(PressureUnitTable), static_cast<int>(expected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const UnitRow& row = PressureUnitTable[i];
    SCOPED_TRACE(expected[i].label);
    EXPECT_EQ(row.code, expected[i].code);
    EXPECT_EQ(Text(row.label), expected[i].label);
    EXPECT_EQ(row.unit_number, expected[i].unit_number);
    EXPECT_EQ(Text(row.channel), "PA");
    EXPECT_EQ(row.scale, 1.0f);
    EXPECT_TRUE(row.may_source);
    EXPECT_TRUE(row.may_measure);
    // Pressure ranges are never compared with limits.
    EXPECT_TRUE(WithinSourceLimits(row, -1e30f, 1e30f));
    EXPECT_TRUE(WithinMeasureLimits(row, -1e30f, 1e30f));
  }
}

TEST(ElectricalUnitTable, HoldsVoltMillivoltAndMilliampereRows) {
  ASSERT_EQ(RowCount(ElectricalUnitTable), 3);
  const UnitRow& volt = ElectricalUnitTable[0];
  const UnitRow& millivolt = ElectricalUnitTable[1];
  const UnitRow& milliampere = ElectricalUnitTable[2];

  EXPECT_EQ(volt.code, 58);
  EXPECT_EQ(millivolt.code, 36);
  EXPECT_EQ(milliampere.code, 39);
  // The two voltage rows share channel, label and unit number 61; what tells them apart is the
  // code and the scale, 1 against 1000. Neither may be a source, which is why the lookup test
  // finds 58 and 36 on the measure side and not on the source side.
  for (const UnitRow* row : {&volt, &millivolt}) {
    EXPECT_EQ(Text(row->channel), "V");
    EXPECT_EQ(Text(row->label), "V");
    EXPECT_EQ(row->unit_number, 61);
    EXPECT_FALSE(row->may_source);
    EXPECT_TRUE(row->may_measure);
  }
  EXPECT_EQ(volt.scale, 1.0f);
  EXPECT_EQ(millivolt.scale, 1000.0f);
  EXPECT_EQ(Text(milliampere.channel), "I");
  EXPECT_EQ(Text(milliampere.label), "mA");
  EXPECT_EQ(milliampere.unit_number, 60);
  EXPECT_EQ(milliampere.scale, 1.0f);
  EXPECT_TRUE(milliampere.may_source);
  EXPECT_TRUE(milliampere.may_measure);
}

// A code is looked up only in the table given: 39 is found in the electrical table and not in the
// pressure table. The end marker's own code must give null, or a caller would receive the closing
// row as if it were a unit.
TEST(FindUnitByCode, HonoursTheSide) {
  struct Case {
    std::uint16_t code;
    const UnitRow* table;
    UnitSide side;
    bool found;
  };
  const Case cases[] = {
      {6, PressureUnitTable, UnitSide::Source, true},
      {14, PressureUnitTable, UnitSide::Any, true},
      {39, ElectricalUnitTable, UnitSide::Source, true},
      {39, ElectricalUnitTable, UnitSide::Measure, true},
      {58, ElectricalUnitTable, UnitSide::Source, false},
      {36, ElectricalUnitTable, UnitSide::Source, false},
      {58, ElectricalUnitTable, UnitSide::Measure, true},
      {36, ElectricalUnitTable, UnitSide::Any, true},
      {39, PressureUnitTable, UnitSide::Any, false},
      {6, ElectricalUnitTable, UnitSide::Any, false},
      {kUnitTableEnd, PressureUnitTable, UnitSide::Any, false},
      {kUnitTableEnd, ElectricalUnitTable, UnitSide::Any, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const UnitRow* row = FindUnitByCode(c.code, c.table, c.side);
    // Ends the whole test on a mismatch, so the cases after a failing one are not run.
    ASSERT_EQ(row != nullptr, c.found);
    if (row != nullptr) {
      EXPECT_EQ(row->code, c.code);
    }
  }
}

// Case and trailing spaces count: "psi" gives 6, while "PSI" and "psi " give null, as do an empty
// and a null label.
TEST(FindUnitByName, MatchesLabelsExactlyPressureFirst) {
  struct Case {
    const char* label;
    int code;  // -1: not found
  };
  const Case cases[] = {
      {"V", 58},  // the volt row, never the millivolt row that shares its label
      {"mA", 39}, {"psi", 6},   {"inH2O 4C", 238}, {"atm", 14},   {"PSI", -1},
      {"MA", -1}, {"psi ", -1}, {"", -1},          {nullptr, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label == nullptr ? "(null)" : c.label);
    const UnitRow* row = FindUnitByName(c.label);
    if (c.code < 0) {
      EXPECT_EQ(row, nullptr);
    } else {
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->code, c.code);
    }
  }
}

// A range end that lies on a limit is accepted. For milliampere as a source 0-25 passes, but 26 or
// -1 is refused; as a measurement -55 to 55 passes and 56 is refused. A reversed range such as
// 20-4 passes too, since both of its ends lie inside.
TEST(UnitLimits, RefuseOnlyBeyondTheLimitsStrictly) {
  // The lookups are dereferenced unchecked, so this test relies on rows 58, 36 and 39 being in the
  // table.
  const UnitRow& volt = *FindUnitByCode(58, ElectricalUnitTable, UnitSide::Any);
  const UnitRow& millivolt = *FindUnitByCode(36, ElectricalUnitTable, UnitSide::Any);
  const UnitRow& milliampere = *FindUnitByCode(39, ElectricalUnitTable, UnitSide::Any);
  struct Case {
    const char* what;
    const UnitRow* row;
    bool source_side;
    float lrv, urv;
    bool within;
  };
  const Case cases[] = {
      {"4-20 mA in", &milliampere, true, 4, 20, true},
      {"0-25 mA in, on both limits", &milliampere, true, 0, 25, true},
      {"4-26 mA in", &milliampere, true, 4, 26, false},
      {"-1-20 mA in", &milliampere, true, -1, 20, false},
      {"20-4 mA in, reversed", &milliampere, true, 20, 4, true},
      {"-55-55 mA out", &milliampere, false, -55, 55, true},
      {"-56-20 mA out", &milliampere, false, -56, 20, false},
      {"0-56 mA out", &milliampere, false, 0, 56, false},
      {"0-100 mV out", &millivolt, false, 0, 100, true},
      {"-50000-50000 mV out", &millivolt, false, -50000, 50000, true},
      {"0-60000 mV out", &millivolt, false, 0, 60000, false},
      {"-60000-0 mV out", &millivolt, false, -60000, 0, false},
      {"0-60 V out", &volt, false, 0, 60, false},
      {"-50-50 V out", &volt, false, -50, 50, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool within =
        c.source_side ? WithinSourceLimits(*c.row, c.lrv, c.urv) : WithinMeasureLimits(*c.row, c.lrv, c.urv);
    EXPECT_EQ(within, c.within);
  }
}

}  // namespace
