// A simulated instrument on COM1 whose memory a test fills file by file, a link to it and a
// result reader on that link, on virtual time. Also the texts of result files and
// procedures, and the out-parameters of one upload call.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "link/directory.h"
#include "link/instrument_link.h"
#include "platform/task_memory.h"
#include "sim/engine.h"
#include "sim/memory_store.h"
#include "tests/support/case_name.h"
#include "tests/support/simulated_line.h"
#include "tests/support/wide_text.h"
#include "upload/result_reader.h"

namespace uploadtest {

using testsupport::Narrow;
using testsupport::PrintTo;  // table cases print their name

class Reader final : public CResultReader {
 public:
  using CResultReader::CResultReader;
};

// The text of a result file as the instrument writes it.
struct ResultText {
  std::string file_name = "A.1";
  std::string serial = "SN-1";
  std::string user = "J.SMITH";
  std::string date = "25/12/2003";
  std::string time = "14:05";
  std::string ambient = "23.5 C";
  std::string sensor = "AB1234";  // empty: no PRESSURE EXT line
  int record_type = 0;
  std::string heading = "DUT mA\tSTD psi(G)\tERROR %SPAN";
  std::vector<std::pair<std::string, std::string>> rows = {{"4.000", "0.000"}, {"20.000", "100.000"}};
  int points = -1;  // -1: as many as rows

  std::string Text() const {
    std::string text = "FILENAME\t" + file_name + "\r\nINSTRUMENT\tHVC740 74012345\r\n";
    if (!serial.empty()) text += "DUT S/N\t" + serial + "\r\n";
    if (!user.empty()) text += "USER ID\t" + user + "\r\n";
    text += "DATE:\t" + date + "\r\nTIME:\t" + time + "\r\nAMBIENT TEMP\t" + ambient + "\r\n";
    if (!sensor.empty()) text += "PRESSURE EXT\tEXT (" + sensor + " )\r\n";
    text += "NO. OF POINTS\t" + std::to_string(points < 0 ? static_cast<int>(rows.size()) : points) + "\r\n";
    text += "RECORD TYPE\t" + std::to_string(record_type) + "\r\n" + heading + "\r\n--------\t--------\r\n";
    for (const auto& [output, input] : rows) text += output + "\t" + input + "\t0.00\r\n";
    return text + "RESULT\tPASS\r\n";
  }
};

// A procedure as the driver writes it, with the given TA= line.
inline std::string ProcedureText(const std::string& name,
                                 const std::string& ranges = "TA=4.00,20.00,0.00,100.00,0,0,0.50") {
  return "\"NM:" + name + "\rT:G\rIL:0.0 psi\rIH:100.0 psi\rOL:4.0 mA\rOH:20.0 mA\rNP:2\r" + ranges +
         "\rTF\rTP=0.0,0.2500,1\rTP=100.0,0.2500,1\r\"";
}

// The out-parameters of one upload call, with the host's records as a host might pass them.
struct TagOut {
  TagOut() {
    std::memset(&as_found, 0x5A, sizeof as_found);
    std::memset(&as_left, 0x5A, sizeof as_left);
    as_found.ResultType = FCI_TYPE_SWITCH;
    as_left.ResultType = FCI_TYPE_SWITCH;
    std::memset(&comm_def, 0, sizeof comm_def);
  }
  // Releases what the host would release after a call.
  void Free() {
    for (LPWSTR* text : {&location, &device_tag, &device_serial, &technician}) {
      CoTaskMemFree(*text);
      *text = nullptr;
    }
    if (as_found.ResultType == FCI_TYPE_PROPORTIONAL) {
      CoTaskMemFree(as_found.Results.szwAuxEquipSerialNum);
      as_found.Results.szwAuxEquipSerialNum = nullptr;
    }
    if (as_left.ResultType == FCI_TYPE_PROPORTIONAL) {
      CoTaskMemFree(as_left.Results.szwAuxEquipSerialNum);
      as_left.Results.szwAuxEquipSerialNum = nullptr;
    }
  }

  LPWSTR location = nullptr;
  LPWSTR device_tag = nullptr;
  LPWSTR device_serial = nullptr;
  LPWSTR technician = nullptr;
  std::int32_t temperature_std = -7;
  tagFCICOMMDEF comm_def;
  tagFCIRESULT as_found;
  tagFCIRESULT as_left;
};

class UploadFixture : public ::testing::Test, protected testsupport::SimulatedLine {
 protected:
  void SetUp() override {
    allocations_ = platform::OutstandingTaskAllocations();
    store_ = std::make_shared<sim::InMemoryStore>();
    PlugIn({});
    link_ = std::make_unique<CInstrumentLink>();
    reader_ = std::make_unique<Reader>(link_.get());
  }

  // Puts an instrument with these faults and the same memory on the line.
  void PlugIn(const sim::FaultPlan& faults) {
    sim::InstrumentConfig config = testsupport::InSession();
    config.pacing = false;
    config.faults = faults;
    testsupport::PlugIn(std::make_shared<sim::Engine>(config, store_));
    ASSERT_TRUE(testsupport::OpenPort());
  }

  // An instrument that does not answer the request of file `name`.
  void Unanswered(const std::string& name) {
    sim::FaultPlan faults;
    faults.no_answer.push_back("MU=" + name);
    PlugIn(faults);
  }
  void TearDown() override {
    reader_.reset();
    link_.reset();
    testsupport::Unplug();
    EXPECT_EQ(platform::OutstandingTaskAllocations(), allocations_) << "a task-allocated string was left behind";
  }

  void Store(const std::string& name, const std::string& bytes) { ASSERT_TRUE(store_->Write(name, bytes, {})); }

  // Makes the link's directory list the given names, in this order, all untaken (the
  // simulated instrument lists its files in name order).
  void List(std::initializer_list<const char*> names) {
    auto& directory = link_->Directory();
    directory.clear();
    for (const char* name : names) {
      auto entry = std::make_unique<DirectoryEntry>();
      std::strncpy(entry->name, name, sizeof entry->name - 1);
      entry->kind = ClassifyFileName(name);
      directory.push_back(std::move(entry));
    }
  }

  bool Taken(const std::string& name) const {
    for (const auto& entry : link_->Directory()) {
      if (name == entry->name) return entry->taken != 0;
    }
    ADD_FAILURE() << name << " is not listed";
    return false;
  }

  tagFCISTATUS Next(TagOut& out) {
    return reader_->UploadNext(&out.location, &out.device_tag, &out.device_serial, &out.technician,
                               &out.temperature_std, &out.comm_def, &out.as_found, &out.as_left);
  }

  long allocations_ = 0;
  std::shared_ptr<sim::InMemoryStore> store_;
  std::unique_ptr<CInstrumentLink> link_;
  std::unique_ptr<Reader> reader_;
};

}  // namespace uploadtest
