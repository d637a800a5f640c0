// fci upload, count and clear through the real module against hvcsim over a pty, in real
// time: fci download stores the procedures, a field run writes their results, then
// everything the simulator wrote comes back in the JSON of fci upload.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/programs.h"

namespace {

struct Procedure {
  std::string name;
  int input_code;   // FCI unit of the DUT input
  int output_code;  // FCI unit of the DUT output
  float input_lrv, input_urv, output_lrv, output_urv;
  int relation;  // FCI_RELTYPE_LINEAR or FCI_RELTYPE_SQRT
  int power_source;
};

// Linear and square root, pressure and electrical units, a range value that single precision
// cannot hold, and both sides in the same unit (record type 1).
const std::vector<Procedure> kProcedures = {
    {"PT-101", 6, 39, 0.0f, 100.0f, 4.0f, 20.0f, 0, 2},
    {"FT-7", 12, 58, 0.10f, 25.0f, 1.0f, 5.0f, 1, 0},
    {"PDT-3", 7, 7, 0.0f, 2.0f, 0.0f, 2.0f, 0, 0},
};

// The tags file fci download reads.
std::string TagsFile() {
  nlohmann::json tags = nlohmann::json::array();
  for (const Procedure& p : kProcedures) {
    nlohmann::json output = {
        {"type", "generic"}, {"lrv", p.output_lrv}, {"urv", p.output_urv}, {"units", p.output_code}};
    if (p.output_code == p.input_code)
      output = {{"type", "pressure"},
                {"lrv", p.output_lrv},
                {"urv", p.output_urv},
                {"units", p.output_code},
                {"pressure_type", 1}};
    tags.push_back({
        {"tag", p.name},
        {"serial", "SN-" + p.name},
        {"comm", {{"type", "none"}}},
        {"input",
         {{"type", "pressure"},
          {"lrv", p.input_lrv},
          {"urv", p.input_urv},
          {"units", p.input_code},
          {"pressure_type", 1}}},
        {"output", output},
        {"relation", {{"type", p.relation == 1 ? "sqrt" : "linear"}}},
        {"test",
         {{"type", "proportional"},
          {"power_source", p.power_source},
          {"cal_source_input", 0},
          {"cal_read_input", 0},
          {"cal_measure_output", 0},
          {"points", {0, 25, 50, 75, 100}},
          {"tolerance", 0.25},
          {"adjustment_limit", 0.25},
          {"max_error", 0.5}}},
    });
  }
  return nlohmann::json({{"tags", tags}}).dump();
}

// What a result file says, read independently of the driver: header values by key and the
// rows between the dashed line and RESULT.
struct ResultFile {
  std::map<std::string, std::string> header;
  std::vector<std::pair<double, double>> rows;  // output, input
};

ResultFile ReadResultFile(const std::string& path) {
  ResultFile file;
  std::istringstream text(ReadAll(path));
  std::string line;
  bool in_rows = false;
  while (std::getline(text, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("--------", 0) == 0) {
      in_rows = true;
      continue;
    }
    if (line.rfind("RESULT", 0) == 0) break;
    const std::size_t tab = line.find('\t');
    if (in_rows) {
      file.rows.emplace_back(std::strtod(line.c_str(), nullptr), std::strtod(line.c_str() + tab + 1, nullptr));
    } else if (tab != std::string::npos && !file.header.count(line.substr(0, tab))) {
      file.header[line.substr(0, tab)] = line.substr(line.rfind('\t') + 1);
    }
  }
  return file;
}

class FciUpload : public RegisteredModuleTest {
 protected:
  // fci download stores the procedures, then the technician runs every one of them, reading
  // each device's serial number from the same tags file.
  void StoreAndRun(const std::string& link) {
    const std::string tags_path = dir() + "/download.json";
    std::ofstream(tags_path) << TagsFile();
    const ProgramRun download = Fci("download " + ShellWord(tags_path), link);
    ASSERT_EQ(download.status, 0) << download.out << download.err;
    // The folder is read afresh for every command.
    ASSERT_EQ(std::system((ShellWord(FCI_SIMULATOR) + " field-run --memory " + ShellWord(memory_) + " --tags " +
                           ShellWord(tags_path) + " --seed 7 >/dev/null")
                              .c_str()),
              0);
  }
};

void ExpectRecord(const nlohmann::json& record, const Procedure& p, const ResultFile& file) {
  EXPECT_EQ(record["type"], "proportional");
  EXPECT_EQ(record["input"]["lrv"].get<double>(), static_cast<double>(p.input_lrv));
  EXPECT_EQ(record["input"]["urv"].get<double>(), static_cast<double>(p.input_urv));
  EXPECT_EQ(record["output"]["lrv"].get<double>(), static_cast<double>(p.output_lrv));
  EXPECT_EQ(record["output"]["urv"].get<double>(), static_cast<double>(p.output_urv));
  EXPECT_EQ(record["input"]["units"], p.input_code);
  EXPECT_EQ(record["output"]["units"], p.output_code);
  EXPECT_EQ(record["relationship"], p.relation);
  ASSERT_EQ(record["num_points"], file.rows.size());
  ASSERT_EQ(record["points"].size(), file.rows.size());
  for (std::size_t i = 0; i < file.rows.size(); ++i) {
    EXPECT_EQ(record["points"][i]["output"].get<double>(), file.rows[i].first) << i;
    EXPECT_EQ(record["points"][i]["input"].get<double>(), file.rows[i].second) << i;
  }
  const std::string& ambient = file.header.at("AMBIENT TEMP");
  EXPECT_EQ(record["ambient_temperature"]["value"].get<double>(), std::strtod(ambient.c_str(), nullptr));
  EXPECT_EQ(record["ambient_temperature"]["units"], ambient.back() == 'C' ? 32 : 33);
  const std::string& date = file.header.at("DATE:");
  const std::string& time = file.header.at("TIME:");
  EXPECT_EQ(record["test_date"], nlohmann::json({{"year", std::stoi(date.substr(6))},
                                                 {"month", std::stoi(date.substr(3, 2))},
                                                 {"day", std::stoi(date.substr(0, 2))},
                                                 {"hour", std::stoi(time.substr(0, 2))},
                                                 {"minute", std::stoi(time.substr(3, 2))}}));
}

TEST_F(FciUpload, GivesBackEverythingTheFieldRunWrote) {
  const std::string link = StartSimulator("--no-pacing --memory " + ShellWord(memory_));
  ASSERT_FALSE(link.empty());
  ASSERT_NO_FATAL_FAILURE(StoreAndRun(link));

  ProgramRun count = Fci("count --json", link);
  EXPECT_EQ(count.status, 0) << count.err;
  EXPECT_EQ(nlohmann::json::parse(count.out),
            nlohmann::json::parse(R"({"schema": 1, "kind": "fci.count", "port": "COM1", "results": 3})"));

  const std::string json_path = dir() + "/tags.json";
  const std::string csv_path = dir() + "/tags.csv";
  const ProgramRun run = Fci("upload --verbose --json " + ShellWord(json_path) + " --csv " + ShellWord(csv_path), link);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.err.find("UploadNextTag: FCI_END_OF_UPLOAD"), std::string::npos) << run.err;
  const nlohmann::json json = nlohmann::json::parse(ReadAll(json_path));
  EXPECT_EQ(json["schema"], 1);
  EXPECT_EQ(json["complete"], true);
  EXPECT_EQ(json["results_listed"], 3);
  ASSERT_EQ(json["tags"].size(), kProcedures.size());

  std::size_t csv_rows = 0;
  for (const nlohmann::json& tag : json["tags"]) {
    const std::string name = tag["tag"];
    SCOPED_TRACE(name);
    const auto p = std::find_if(kProcedures.begin(), kProcedures.end(),
                                [&](const Procedure& candidate) { return candidate.name == name; });
    ASSERT_NE(p, kProcedures.end());
    const ResultFile found = ReadResultFile(memory_ + "/" + name + ".1");
    const ResultFile left = ReadResultFile(memory_ + "/" + name + ".2");
    EXPECT_EQ(tag["status"], "FCI_OK");
    EXPECT_EQ(tag["location"], name);
    EXPECT_EQ(tag["serial"], found.header.at("DUT S/N"));
    EXPECT_EQ(tag["serial"], "SN-" + name);  // the technician typed the tags file's serial
    // Tested before the upload, as left after as found.
    const auto stamp = [](const nlohmann::json& date) {
      char text[32];
      std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d", date["year"].get<int>(), date["month"].get<int>(),
                    date["day"].get<int>(), date["hour"].get<int>(), date["minute"].get<int>());
      return std::string(text);
    };
    EXPECT_LT(stamp(tag["as_found"]["test_date"]), stamp(tag["as_left"]["test_date"]));
    EXPECT_LE(stamp(tag["as_left"]["test_date"]), json["uploaded_at"].get<std::string>().substr(0, 16));
    EXPECT_EQ(tag["technician"], found.header.at("USER ID"));
    EXPECT_TRUE(tag["service_note"].is_null());
    ExpectRecord(tag["as_found"], *p, found);
    ExpectRecord(tag["as_left"], *p, left);
    // Every procedure here has a pressure side: the external sensor's serial, "EXT (serial )".
    const std::string& sensor = found.header.at("PRESSURE EXT");
    const std::size_t open = sensor.find('(') + 1;
    EXPECT_EQ(tag["as_found"]["aux_equipment"]["serial"], sensor.substr(open, sensor.find(' ', open) - open));
    csv_rows += found.rows.size() + left.rows.size();
  }
  std::istringstream csv(ReadAll(csv_path));
  std::string line;
  std::size_t lines = 0;
  while (std::getline(csv, line)) ++lines;
  EXPECT_EQ(lines, csv_rows + 1);

  // The same results again into the same file: refused before the instrument is asked, the file
  // left as it is; with --force replaced, and said, and the results are not recorded twice.
  const std::string written = ReadAll(json_path);
  const ProgramRun refused = Fci("upload --json " + ShellWord(json_path), link);
  EXPECT_EQ(refused.status, 1) << refused.err;
  EXPECT_NE(refused.err.find(json_path + " exists and holds data"), std::string::npos) << refused.err;
  EXPECT_EQ(ReadAll(json_path), written);
  const ProgramRun again = Fci("upload --force --json " + ShellWord(json_path), link);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.err.find("already holds the results of PT-101 with the same test time"), std::string::npos)
      << again.err;
  EXPECT_NE(again.err.find("recorded 0 calibrations"), std::string::npos) << again.err;
  EXPECT_EQ(nlohmann::json::parse(ReadAll(json_path))["tags"].size(), kProcedures.size());

  // The upload left the memory as it was, and without a terminal to ask only --yes clears it.
  EXPECT_EQ(Fci("clear </dev/null", link).status, 2);
  EXPECT_EQ(Fci("count", link).out, "3\n");
  const ProgramRun clear = Fci("clear --yes", link);
  EXPECT_EQ(clear.status, 0) << clear.err;
  EXPECT_EQ(clear.out, "memory erased: no procedure or result is left\n");
  EXPECT_EQ(Fci("count", link).out, "0\n");
}

TEST_F(FciUpload, ResultsNotReadWholeAreNamedNothingIsInventedAndNothingErased) {
  {
    const std::string link = StartSimulator("--no-pacing --memory " + ShellWord(memory_));
    ASSERT_FALSE(link.empty());
    ASSERT_NO_FATAL_FAILURE(StoreAndRun(link));
    StopSimulator();
  }
  // An as-left file cut short (its readings stop mid-row) and an as-found file cut in its
  // header: both are reported by their tag's name.
  for (const char* name : {"/PDT-3.2", "/FT-7.1"}) {
    const std::string text = ReadAll(memory_ + name);
    std::ofstream(memory_ + name, std::ios::binary | std::ios::trunc) << text.substr(0, text.size() / 3);
  }
  const std::string link = StartSimulator("--no-pacing --memory " + ShellWord(memory_));
  ASSERT_FALSE(link.empty());
  const std::string json_path = dir() + "/tags.json";
  std::ofstream(json_path) << "earlier results\n";
  const ProgramRun run = Fci("upload --clear-after --force --json " + ShellWord(json_path), link);
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_EQ(run.out.find("no results"), std::string::npos) << run.out;

  const nlohmann::json json = nlohmann::json::parse(ReadAll(json_path));
  EXPECT_EQ(json["complete"], false);
  EXPECT_EQ(json["results_listed"], 3);
  EXPECT_EQ(json["results_whole"], 1);
  SCOPED_TRACE(json.dump(1) + run.err);
  std::map<std::string, nlohmann::json> tags;
  for (const nlohmann::json& tag : json["tags"])
    tags[tag["tag"].is_string() ? tag["tag"].get<std::string>() : "-"] = tag;
  ASSERT_TRUE(tags.count("PT-101"));
  EXPECT_EQ(tags["PT-101"]["status"], "FCI_OK");
  EXPECT_FALSE(tags["PT-101"]["as_left"].is_null());
  // The cut as-found file comes back as a failure under its name, and without readings.
  ASSERT_TRUE(tags.count("FT-7"));
  EXPECT_EQ(tags["FT-7"]["status"], "FCI_FAILED");
  EXPECT_TRUE(tags["FT-7"]["as_found"].is_null());
  ASSERT_TRUE(tags.count("PDT-3"));
  EXPECT_NE(tags["PDT-3"]["status"], "FCI_OK");
  EXPECT_TRUE(tags["PDT-3"]["as_left"].is_null()) << "no as-left reading that did not come";
  EXPECT_NE(run.err.find("tag PDT-3 was not read whole"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("tag FT-7 was not read whole"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("the upload is incomplete"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("--clear-after: the memory was not erased"), std::string::npos) << run.err;
  EXPECT_EQ(Fci("count", link).out, "3\n") << "everything stays in the instrument";
  StopSimulator();

  // Not one file comes: nothing is said to be empty that is not, and each result that stays
  // in the instrument is named.
  const std::string mute = StartSimulator("--no-pacing --fault no-answer=MU= --memory " + ShellWord(memory_));
  ASSERT_FALSE(mute.empty());
  const ProgramRun none = Fci("upload", mute);
  EXPECT_EQ(none.status, 1) << none.out << none.err;
  EXPECT_NE(none.err.find("0 results read whole"), std::string::npos) << none.err;
  for (const char* name : {"PT-101", "PDT-3", "FT-7"}) {
    EXPECT_NE(none.err.find("tag " + std::string(name) + " was not read whole"), std::string::npos) << none.err;
  }
}

// One answer spoiled on the line between fci and hvcsim: a byte of the memory listing lost, a
// reading of an as-found file changed (at the line rate), a byte of an as-left file doubled (spoiled_answer_test.cpp
// has every line kind, in both pacings). Nothing is taken as whole, the results named stay in the instrument, and
// --clear-after erases nothing.
TEST_F(FciUpload, AnAnswerSpoiledOnTheLineIsNeverTakenAsWholeAndNothingIsErased) {
  {
    const std::string link = StartSimulator("--no-pacing --memory " + ShellWord(memory_));
    ASSERT_FALSE(link.empty());
    ASSERT_NO_FATAL_FAILURE(StoreAndRun(link));
    StopSimulator();
  }
  const struct {
    const char* fault;
    const char* pacing;  // of the simulator
    const char* said;    // on standard error
  } cases[] = {
      // The line feed of the first entry, FT-7: its line and FT-7.1's run together.
      {"lose-byte=ML?@PROC\\t+17", "--no-pacing", "the results could not be counted"},
      {"change-byte=MU=PT-101.1@--------\\r\\n+1:78", "", "tag PT-101 was not read whole"},
      {"double-byte=MU=FT-7.2@DATE:\\t+3", "--no-pacing", "tag FT-7 was not read whole"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    const std::string link =
        StartSimulator(std::string(c.pacing) + " --fault " + ShellWord(c.fault) + " --memory " + ShellWord(memory_));
    ASSERT_FALSE(link.empty());
    const ProgramRun run = Fci("upload --clear-after", link);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--clear-after: the memory was not erased"), std::string::npos) << run.err;
    StopSimulator();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(memory_), std::filesystem::directory_iterator()), 9);
  }
}

TEST_F(FciUpload, ClearAfterErasesOnlyWhatWasUploadedWhole) {
  const std::string link = StartSimulator("--no-pacing --memory " + ShellWord(memory_));
  ASSERT_FALSE(link.empty());
  ASSERT_NO_FATAL_FAILURE(StoreAndRun(link));
  // Files no upload brings home: a data file, and an as-left result without its as-found.
  std::ofstream(memory_ + "/LOG.DAT", std::ios::binary) << "field log\r\n";
  std::ofstream(memory_ + "/OLD-9.2", std::ios::binary) << ReadAll(memory_ + "/PT-101.2");
  const ProgramRun kept = Fci("upload --clear-after", link);
  EXPECT_EQ(kept.status, 1) << kept.out << kept.err;
  EXPECT_NE(kept.err.find("--clear-after: the memory was not erased"), std::string::npos) << kept.err;
  EXPECT_NE(kept.err.find("would be lost: LOG.DAT (a file that is not a result), OLD-9.2 (an as-left result "
                          "without its as-found)"),
            std::string::npos)
      << kept.err;
  EXPECT_NE(kept.out.find("\n3 tags: "), std::string::npos) << kept.out;
  for (const char* name : {"LOG.DAT", "OLD-9.2", "PT-101", "PT-101.1", "PT-101.2"})
    EXPECT_TRUE(std::filesystem::exists(memory_ + "/" + name)) << name;

  std::filesystem::remove(memory_ + "/LOG.DAT");
  std::filesystem::remove(memory_ + "/OLD-9.2");
  const ProgramRun cleared = Fci("upload --clear-after", link);
  EXPECT_EQ(cleared.status, 0) << cleared.out << cleared.err;
  EXPECT_NE(cleared.out.find("memory erased: no procedure or result is left\n"), std::string::npos) << cleared.out;
  EXPECT_NE(cleared.out.find("next: the calibrator's memory is erased"), std::string::npos) << cleared.out;
  EXPECT_TRUE(std::filesystem::is_empty(memory_));
}

TEST_F(FciUpload, InterruptWhileOpeningStartsNoWork) {
  // The fixed waits keep the opening over five seconds long, so the signal lands inside it.
  ASSERT_EQ(Fci("settings set ReplyDriven 0").status, 0);
  const std::string link = StartSimulator("--no-pacing --memory " + ShellWord(memory_));
  ASSERT_FALSE(link.empty());
  const std::string trace = dir() + "/trace.txt";
  const ProgramRun run = FciInterrupted("--trace " + ShellWord(trace) + " upload", link, 1);
  EXPECT_EQ(run.status, 130) << run.err;
  EXPECT_NE(run.err.find("stopped"), std::string::npos) << run.err;
  // Neither the memory listing nor a file was asked for; the session was closed.
  const std::string text = ReadAll(trace);
  EXPECT_EQ(text.find("ML?"), std::string::npos) << text;
  EXPECT_EQ(text.find("MU="), std::string::npos) << text;
  EXPECT_NE(text.find("\"#KM=L"), std::string::npos) << text;
}

TEST_F(FciUpload, EmptyMemoryIsASuccessfulUploadOfNothing) {
  const std::string link = StartSimulator("--no-pacing --memory " + ShellWord(memory_));
  ASSERT_FALSE(link.empty());
  const std::string json_path = dir() + "/tags.json";
  const ProgramRun run = Fci("upload --verbose --json " + ShellWord(json_path), link);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("StartUploading: FCI_MEM_EMPTY"), std::string::npos) << run.err;
  const nlohmann::json results = nlohmann::json::parse(ReadAll(json_path));
  EXPECT_EQ(results["schema"], 1);
  EXPECT_EQ(results["calibrator"]["model"], "HVC740");
  EXPECT_EQ(results["tags"], nlohmann::json::array());
  EXPECT_EQ(results["complete"], true);
  EXPECT_EQ(results["results_listed"], 0);
  EXPECT_EQ(run.out, "no results in the calibrator\n");

  // Nothing to erase is said as such, and is no failure.
  const ProgramRun clear = Fci("clear --yes --verbose", link);
  EXPECT_EQ(clear.status, 0) << clear.err;
  EXPECT_EQ(clear.out, "the calibrator's memory is empty: there was nothing to erase\n");
  EXPECT_EQ(clear.err.find("ClearMemory"), std::string::npos) << clear.err;
}

}  // namespace
