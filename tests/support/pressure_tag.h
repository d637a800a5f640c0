// A tag the instrument can run: a pressure transmitter, 0 to 100 psi gauge in, 4 to 20 mA
// out, linear, five test points. Tests and benchmarks change what they are about and keep the
// rest valid.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "fci/fci.h"

struct TagFixture {
  tagFCICOMMDEF comm{};
  tagFCIDEVIN in{};
  tagFCIDEVOUT out{};
  tagFCIDEVRELATION relation{};
  tagFCITEST test{};
  std::u16string tag = u"PT-101";
  std::u16string serial = u"SN-7";
  std::u16string setup = u"Isolate valve";
  std::u16string cleanup;

  TagFixture() {
    comm.CommType = FCI_COMMTYPE_NONE;
    PressureInput(6, 0.0f, 100.0f, 1);
    GenericOutput(39, 4.0f, 20.0f);
    relation.RelType = FCI_RELTYPE_LINEAR;
    test.TestType = FCI_TYPE_PROPORTIONAL;
    test.Test.wPowerSource = 2;
    test.Test.wCalSourceInput = 0;
    test.Test.wCalMeasureOutput = 0;
    Points({0, 25, 50, 75, 100});
    test.Test.rTestPointTolerance = 0.25f;
    test.Test.rMaxErrorLimit = 0.5f;
  }

  void PressureInput(WORD units, float lrv, float urv, WORD pressure_type) {
    in.DevType = FCI_BLKTYPE_PRESSURE;
    in.PressureData.wUnits = units;
    in.PressureData.rLRV = lrv;
    in.PressureData.rURV = urv;
    in.PressureData.wPressureType = pressure_type;
  }
  void GenericInput(WORD units, float lrv, float urv) {
    in.DevType = FCI_BLKTYPE_GENERIC;
    in.GenericData.wUnits = units;
    in.GenericData.rLRV = lrv;
    in.GenericData.rURV = urv;
  }
  void PressureOutput(WORD units, float lrv, float urv, WORD pressure_type) {
    out.DevType = FCI_BLKTYPE_PRESSURE;
    out.PressureData.wUnits = units;
    out.PressureData.rLRV = lrv;
    out.PressureData.rURV = urv;
    out.PressureData.wPressureType = pressure_type;
  }
  void GenericOutput(WORD units, float lrv, float urv) {
    out.DevType = FCI_BLKTYPE_GENERIC;
    out.GenericData.wUnits = units;
    out.GenericData.rLRV = lrv;
    out.GenericData.rURV = urv;
  }
  void Points(const std::vector<float>& points) {
    std::memset(test.Test.arTestPoint, 0, sizeof test.Test.arTestPoint);
    for (std::size_t i = 0; i < points.size() && i < 21; ++i) test.Test.arTestPoint[i] = points[i];
    test.Test.wNumTestPoints = static_cast<WORD>(points.size());
  }
  // `count` points spread evenly over the span, 0 to 100 percent.
  void EvenPoints(int count) {
    std::vector<float> points;
    for (int i = 0; i < count; ++i) {
      points.push_back(count > 1 ? 100.0f * static_cast<float>(i) / static_cast<float>(count - 1) : 0.0f);
    }
    Points(points);
  }
};

// Null for an empty text, so a test can pass an absent string.
inline LPCWSTR OrNull(const std::u16string& text) { return text.empty() ? nullptr : text.c_str(); }

// The procedure's lines, split at carriage returns (the last, closing line has none).
inline std::vector<std::string> Lines(const char* text) {
  std::vector<std::string> lines;
  std::string current;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\r') {
      lines.push_back(current);
      current.clear();
    } else {
      current += *p;
    }
  }
  lines.push_back(current);
  return lines;
}
