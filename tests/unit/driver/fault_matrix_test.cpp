// Every fault the simulated instrument can play against every interface method that talks to
// the instrument. Each method runs on a fresh instrument holding one procedure with its two
// result files, after an Open on the same faulty instrument (a failed Open leaves the port
// open, so the method is still tried, with session id 0). For every cell: a status the method
// may give, no leak of task-allocated strings, no wait beyond the protocol's own, and a tag
// reported as uploaded equal to the one a sound instrument gives.
//
// The matrix is kept as fault_matrix.md beside this file (the README links it). The test
// fails when the statuses differ from it and writes the new table beside the test binary;
// FCI_UPDATE_FAULT_MATRIX=1 writes it over the kept one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "com/com_object.h"
#include "driver/calibrator_driver.h"
#include "host/results/status_names.h"
#include "platform/clock.h"
#include "platform/task_memory.h"
#include "sim/engine.h"
#include "tests/support/driver_calls.h"
#include "tests/support/fault_cells.h"
#include "tests/support/stress_fixture.h"

namespace {

using testsupport::DriverCalls;
using testsupport::FaultCell;
using testsupport::FaultMethod;
using testsupport::FaultMethods;
using testsupport::ShortStatus;

// The longest a method may take with every retry of a silent or broken line (virtual time):
// a download is eight seconds of fixed waits, and each unanswered read adds its retries. On a
// line that never falls silent a bulk read ends a few seconds after the bytes it expects.
constexpr std::uint64_t kLongestCallMs = 120000;

const char* const kFaults[] = {
    "",  // the sound instrument, for comparison
    "silent",
    "no-answer=RE?",
    "no-answer=SN?",
    "no-answer=KM=R",
    "no-answer=MS?",
    "no-answer=ML?",
    "no-answer=MU=",
    "no-answer=MD=",
    "no-answer=MW=",
    "garbage",
    "garbage=40",
    "slow",
    "slow=5000",
    "nul-in-transfer",
    "cut-listing",
    "chatter",
    "unplug-after=40",
    "unplug-after=150",
    "unplug-after=400",
    "line-noise=3",
    "line-noise=50",
    "memory-full",
    "error-stuck",
    "error-stuck=400",
    "wrong-model",
    "old-firmware",
    // One answer spoiled on the line: a byte lost, doubled or changed in the listing, the
    // as-found and as-left files and the procedure (spoiled_answer_test.cpp has every line kind).
    "lose-byte=ML?@09:30+1",
    "double-byte=ML?@PT-101.1\\t+0",
    "lose-byte=MU=PT-101.1@--------\\r\\n+1",
    "change-byte=MU=PT-101.1@--------\\r\\n+1:78",
    "cut-answer=MU=PT-101.1@RESULT+0",
    "lose-byte=MU=PT-101.2@RESULT\\t+5",
    "lose-byte=MU=PT-101@TA=+0",
};

class FaultMatrix : public testsupport::StressFixture {
 protected:
  void SetUp() override {
    StressFixture::SetUp();
    sound_text_ = testsupport::TagText(sound_tag_);
  }

  void Plug(const std::string& fault) {
    sim::InstrumentConfig config;
    if (!fault.empty()) {
      std::string error;
      ASSERT_TRUE(config.faults.Add(fault, error)) << error;
    }
    StressFixture::Plug(config, files_);
  }

  std::string sound_text_;
};

std::string Table(const std::vector<std::vector<std::string>>& rows) {
  std::ostringstream out;
  out << "| Fault | Open |";
  for (const FaultMethod& method : FaultMethods()) out << ' ' << method.name << " |";
  out << "\n|---|---|";
  for (std::size_t i = 0; i < FaultMethods().size(); ++i) out << "---|";
  out << '\n';
  for (const std::vector<std::string>& row : rows) {
    out << '|';
    for (const std::string& cell : row) out << ' ' << cell << " |";
    out << '\n';
  }
  return out.str();
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST_F(FaultMatrix, EveryFaultAgainstEveryMethod) {
  const std::set<tagFCISTATUS> open_allowed = {FCI_OK, FCI_COMM_ERROR, FCI_REVISION_ERROR};
  std::vector<std::vector<std::string>> rows;
  int cells = 0;
  for (const char* fault : kFaults) {
    SCOPED_TRACE(std::string("fault ") + (fault[0] != '\0' ? fault : "(none)"));
    std::vector<std::string> row = {fault[0] != '\0' ? std::string("`") + fault + "`" : "none"};
    Plug(fault);
    const DriverCalls::Opened opened = calls_->Open();
    EXPECT_TRUE(open_allowed.count(opened.status) == 1) << opened.status;
    row.push_back(ShortStatus(opened.status));
    for (const FaultMethod& method : FaultMethods()) {
      SCOPED_TRACE(method.name);
      Plug(fault);
      const LONG session = calls_->Open().session;
      const std::uint64_t start = platform::now_ms();
      const FaultCell cell = method.run(*calls_, session, sound_text_);
      const std::uint64_t took = platform::now_ms() - start;
      for (tagFCISTATUS status : cell.statuses) {
        EXPECT_EQ(method.allowed.count(status), 1u) << "status " << status;
      }
      EXPECT_LE(took, kLongestCallMs) << "virtual ms";
      EXPECT_EQ(platform::OutstandingTaskAllocations(), allocations_) << "a handed-out string was left behind";
      EXPECT_EQ(cell.text.find("differs"), std::string::npos) << cell.text;
      row.push_back(cell.text);
      ++cells;
    }
    rows.push_back(row);
  }
  std::cout << "fault matrix: " << std::size(kFaults) << " faults x " << FaultMethods().size() + 1
            << " methods = " << cells + static_cast<int>(std::size(kFaults)) << " cells\n";

  const std::string table = Table(rows);
  const std::string kept = ReadFile(FCI_FAULT_MATRIX_FILE);
  const std::string heading = kept.substr(0, kept.find("| Fault |"));
  if (const char* update = std::getenv("FCI_UPDATE_FAULT_MATRIX"); update != nullptr && update[0] == '1') {
    std::ofstream(FCI_FAULT_MATRIX_FILE, std::ios::binary) << heading << table;
    return;
  }
  if (heading + table != kept) {
    std::ofstream("fault_matrix.md", std::ios::binary) << heading << table;
    ADD_FAILURE() << "the statuses differ from " << FCI_FAULT_MATRIX_FILE
                  << "; the new table is fault_matrix.md in the test's working folder:\n"
                  << table;
  }
}

}  // namespace
