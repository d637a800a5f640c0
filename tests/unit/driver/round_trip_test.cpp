// A tag on its whole way through the driver object: downloaded into the simulated instrument,
// run there by the simulated technician, and uploaded again. What comes back is the range the
// host gave and the readings the field run took.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sim/field_run.h"
#include "sim/procedure.h"
#include "tests/support/pressure_tag.h"
#include "tests/support/upload_ops_fixture.h"

namespace uploadopstest {
namespace {

using testsupport::PrintTo;  // table cases print their name

struct RoundTripCase {
  const char* name;
  std::function<void(TagFixture&)> change;
  // As the upload reports them, in the unit of the result.
  float output_lower, output_upper;
  std::int32_t output_units;
  float input_lower, input_upper;
  std::int32_t input_units;
  const double* applied;  // the inputs the five test points applied, where the case names them
};

// 0, 10, 50, 90 and 100 % of 0 to 0.04.
constexpr double kSmallRangePoints[] = {0.0, 0.004, 0.02, 0.036, 0.04};

// A millivolt output is read and stored in volts, so its results come back in volts: range,
// unit and readings alike, as for a volt output. Small ranges in any unit keep their span and
// their test points.
const RoundTripCase kRoundTrips[] = {
    {"CurrentOutput", [](TagFixture&) {}, 4.0f, 20.0f, 39, 0.0f, 100.0f, 6, nullptr},
    // The NM: line comes before the TA= line.
    {"TagHoldingTa", [](TagFixture& f) { f.tag = u"DATA=1"; }, 4.0f, 20.0f, 39, 0.0f, 100.0f, 6, nullptr},
    {"SmallMillivoltRange", [](TagFixture& f) { f.GenericOutput(36, 0.0f, 25.0f); }, 0.0f, 25.0f / 1000.0f, 58, 0.0f,
     100.0f, 6, nullptr},
    {"LargeMillivoltRange", [](TagFixture& f) { f.GenericOutput(36, -20000.0f, 49999.5f); }, -20.0f, 49999.5f / 1000.0f,
     58, 0.0f, 100.0f, 6, nullptr},
    {"VoltOutput", [](TagFixture& f) { f.GenericOutput(58, 0.0f, 0.025f); }, 0.0f, 0.025f, 58, 0.0f, 100.0f, 6,
     nullptr},
    {"SmallPressureInput", [](TagFixture& f) { f.PressureInput(237, 0.0f, 0.04f, 1); }, 4.0f, 20.0f, 39, 0.0f, 0.04f,
     237, nullptr},
    // The points between the ends of a small range keep the decimals they need.
    {"SmallPressureInputPoints",
     [](TagFixture& f) {
       f.PressureInput(237, 0.0f, 0.04f, 1);
       f.Points({0, 10, 50, 90, 100});
     },
     4.0f, 20.0f, 39, 0.0f, 0.04f, 237, kSmallRangePoints},
    {"SmallPressureOutput",
     [](TagFixture& f) {
       f.PressureInput(7, 0.0f, 0.4f, 1);
       f.PressureOutput(7, 0.0f, 0.025f, 1);
     },
     0.0f, 0.025f, 7, 0.0f, 0.4f, 7, nullptr},
    {"SmallCurrentRanges",
     [](TagFixture& f) {
       f.GenericInput(39, 4.0f, 4.125f);
       f.GenericOutput(39, 0.0f, 0.0625f);
     },
     0.0f, 0.0625f, 39, 4.0f, 4.125f, 39, nullptr},
};

class RoundTripTest : public UploadOpsTest, public ::testing::WithParamInterface<RoundTripCase> {
 protected:
  tagFCISTATUS Download(TagFixture& tag) {
    void* out = nullptr;
    EXPECT_EQ(driver_->get()->QueryInterface(IID_ICalibratorDownload, &out), S_OK);
    auto* download = static_cast<ICalibratorDownload*>(out);
    LPWSTR location = nullptr;
    auto status = static_cast<tagFCISTATUS>(-1);
    download->DownloadTag(session_, tag.tag.data(), tag.serial.data(), &tag.comm, &tag.in, &tag.out, &tag.relation,
                          &tag.test, tag.setup.data(), nullptr, &location, &status);
    CoTaskMemFree(location);
    download->Release();
    return status;
  }
};

TEST_P(RoundTripTest, ResultsComeBackWithTheRangeTheHostGave) {
  const RoundTripCase& c = GetParam();
  OpenWith({});
  TagFixture tag;
  c.change(tag);
  const std::string name = Narrow(tag.tag.c_str());
  ASSERT_EQ(Download(tag), FCI_OK);

  sim::FieldRunOptions options;
  const sim::FieldRunReport report = sim::RunField(engine_->instrument().store(), options);
  ASSERT_EQ(report.ran, std::vector<std::string>{name}) << (report.problems.empty() ? "" : report.problems[0]);
  const auto procedure = sim::ParseProcedure(*engine_->instrument().store().Read(name));
  ASSERT_TRUE(procedure.procedure.has_value());
  const sim::FieldTest field = sim::PlayFieldTest(*procedure.procedure, options.seed, options.end, options.instrument);

  ASSERT_EQ(Start(session_), FCI_OK);
  CallOut out;
  ASSERT_EQ(Next(out), FCI_OK);
  EXPECT_EQ(Narrow(out.device_tag), name);
  const auto& found = out.as_found.Results;
  EXPECT_EQ(found.dOutputLowerRangeValue, static_cast<double>(c.output_lower));
  EXPECT_EQ(found.dOutputUpperRangeValue, static_cast<double>(c.output_upper));
  EXPECT_EQ(found.nOutputRangeUnits, c.output_units);
  EXPECT_EQ(found.dInputLowerRangeValue, static_cast<double>(c.input_lower));
  EXPECT_EQ(found.dInputUpperRangeValue, static_cast<double>(c.input_upper));
  EXPECT_EQ(found.nInputRangeUnits, c.input_units);
  ASSERT_EQ(found.nNumberOfTestPoints, 5);
  ASSERT_EQ(field.as_found.rows.size(), 5u);
  for (std::size_t i = 0; i < field.as_found.rows.size(); ++i) {
    EXPECT_DOUBLE_EQ(found.adInput[i], field.as_found.rows[i].input) << i;
    EXPECT_DOUBLE_EQ(found.adOutput[i], field.as_found.rows[i].output) << i;
    if (c.applied != nullptr) {
      EXPECT_DOUBLE_EQ(found.adInput[i], c.applied[i]) << i;
    }
  }
  EXPECT_EQ(out.as_left.Results.nOutputRangeUnits, c.output_units);
  EXPECT_DOUBLE_EQ(out.as_left.Results.adOutput[4], field.as_left.rows[4].output);
  // The device was driven over the whole range: the middle point lies halfway up the input,
  // and the reading at full scale within a percent of the span of the output's upper end.
  const double in_span = static_cast<double>(c.input_upper) - static_cast<double>(c.input_lower);
  EXPECT_NEAR(found.adInput[2], static_cast<double>(c.input_lower) + in_span / 2, in_span / 100.0);
  EXPECT_NEAR(found.adInput[4], static_cast<double>(c.input_upper), in_span / 100.0);
  const double span = static_cast<double>(c.output_upper) - static_cast<double>(c.output_lower);
  EXPECT_NEAR(found.adOutput[4], static_cast<double>(c.output_upper), span / 100.0);
  EXPECT_EQ(out.as_left.Results.dOutputUpperRangeValue, found.dOutputUpperRangeValue);
  CallOut end;
  EXPECT_EQ(Next(end), FCI_END_OF_UPLOAD);
}

INSTANTIATE_TEST_SUITE_P(Tags, RoundTripTest, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace uploadopstest
