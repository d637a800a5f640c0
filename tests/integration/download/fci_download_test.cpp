// fci validate and fci download through the real module against hvcsim over a pty, in real
// time: the example tags end up in the simulator's memory folder as exactly the procedure
// texts the instrument is meant to run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/support/programs.h"

namespace {

// The procedures of examples/tags.json, byte for byte.
const std::map<std::string, std::string> kExpected = {
    {"PT-101",
     "\"NM:PT-101\rT:G\rIL:0.0 psi\rIH:100.0 psi\rOL:4.0 mA\rOH:20.0 mA\rNP:5\rMP:\rTO:0.50%% SPAN\rIC=I\rOC=PA\r"
     "OU=16\rIU=60\rUV=1\rTA=4.00,20.00,0.00,100.00,0,0,0.50\rTF\rTN=Enter, USER ID;\rTN=Enter, DUT S/N;\r"
     "TM=Isolate valve           ;\rTP=0.0,0.2500,1\rTP=25.0,0.2500,1\rTP=50.0,0.2500,1\rTP=75.0,0.2500,1\r"
     "TP=100.0,0.2500,1\r\""},
    {"FT-201",
     "\"NM:FT-201\rT:D\rIL:0.0 kPa\rIH:50.0 kPa\rOL:4.0 mA\rOH:20.0 mA\rNP:5\rMP:\rTO:1.00%% SPAN\rIC=I\rOC=PA\r"
     "OU=4\rIU=60\rUV=1\rTA=4.00,20.00,0.00,50.00,0,1,1.00\rTF\rTN=Enter, USER ID;\rTN=Enter, DUT S/N;\r"
     "TM=Open bypass valve       ;\rTP=0.0,0.2500,1\rTP=5.0,0.2500,1\rTP=25.0,0.2500,1\rTP=45.0,0.2500,1\r"
     "TP=50.0,0.2500,1\rTM=Close bypass valve      \r\""},
    {"PG-301",
     "\"NM:PG-301\rT:G\rIL:0.0 bar\rIH:10.0 bar\rOL:0.0 bar\rOH:10.0 bar\rNP:3\rMP:\rTO:2.00%% SPAN\rIC=P2\rOC=P1\r"
     "OU=1\rIU=1\rUV=0\rTA=0.00,10.00,0.00,10.00,0,0,2.00\rTF\rTN=Enter, USER ID;\rTN=Enter, DUT S/N;\r"
     "TP=0.0,0.1000,1\rTP=5.0,0.1000,1\rTP=10.0,0.1000,1\r\""},
};

class FciDownload : public RegisteredModuleTest {
 protected:
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir() + "/" + name;
    // The temporary stream closes the file at the end of this statement, so the program started
    // next reads it whole; binary mode keeps the text's bytes unchanged.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
};

TEST_F(FciDownload, ExamplesBecomeTheExpectedProcedureFiles) {
  // Something already stored: the download is told, and goes ahead.
  std::ofstream(memory_ + "/OLD", std::ios::binary) << "\"NM:OLD\rIL:0.0 psi\rIH:1.0 psi\rOL:0.0 psi\rOH:1.0 psi\r"
                                                       "NP:0\rTA=0,1,0,1,0,0,1\r\"";
  const std::string link = StartSimulator("--no-pacing --memory " + ShellWord(memory_));
  ASSERT_FALSE(link.empty());

  const ProgramRun run = Fci("download --verbose " + ShellWord(FCI_EXAMPLE_TAGS), link);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  // Standard output is compared whole, which fixes the order of the tags and the closing count;
  // the driver's codes are looked for in standard error.
  EXPECT_EQ(run.out,
            "note: the calibrator's memory already holds data; procedures of the same name are replaced\n"
            "PT-101: stored in the calibrator as PT-101\nFT-201: stored in the calibrator as FT-201\n"
            "PG-301: stored in the calibrator as PG-301\nrecorded 3 procedures in " +
                records() + "\n");
  // FCI_MEM_HAS_DATA comes from the OLD file put there above; it is a notice, as the exit status
  // stays 0.
  EXPECT_NE(run.err.find("StartDownloading: FCI_MEM_HAS_DATA"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("FinishDownloading: FCI_OK"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Close: FCI_OK"), std::string::npos) << run.err;

  // The %% of the expected texts is two characters in the file too, since no format function reads
  // it here. In all three texts the TP tolerance is half the error limit taken of the input span:
  // for PT-101, 0.50 % of 100 psi is 0.5, and half of that is 0.25.
  for (const auto& [name, text] : kExpected) {
    EXPECT_EQ(ReadAll(memory_ + "/" + name), text) << name;
  }
  // A download replaces by name and does not empty the memory first.
  EXPECT_TRUE(std::filesystem::exists(memory_ + "/OLD"));
}

// Four tags files in turn, with no simulator started. The exit status is 1 as soon as one tag is
// refused, yet each tag still gets its own line.
TEST_F(FciDownload, ValidateNeedsNoInstrumentAndFailsOnAnyRefusedTag) {
  const ProgramRun examples = Fci("validate " + ShellWord(FCI_EXAMPLE_TAGS));
  EXPECT_EQ(examples.status, 0) << examples.err;
  EXPECT_EQ(examples.out, "PT-101 FCI_OK\nFT-201 FCI_OK\nPG-301 FCI_OK\n");
  EXPECT_EQ(examples.err, "") << "the examples fit: no instruction is shown cut short";

  // A is complete, B asks for an input type the instrument cannot apply, and the third entry has
  // no tag, so its line shows '-' for the name.
  const std::string tags = Write("tags.json", R"({"tags": [
      {"tag": "A", "input": {"type": "pressure", "units": 6, "urv": 100}, "output": {"type": "generic", "units": 39,
       "lrv": 4, "urv": 20}, "comm": {"type": "none"}, "relation": {"type": "linear"},
       "test": {"type": "proportional", "points": [0, 100]}},
      {"tag": "B", "input": {"type": "rtd", "units": 32}, "output": {"type": "generic", "units": 39},
       "comm": {"type": "none"}, "relation": {"type": "linear"}, "test": {"type": "proportional"}},
      {"input": {"type": "pressure", "units": 6}}]})");
  const ProgramRun mixed = Fci("validate " + ShellWord(tags));
  EXPECT_EQ(mixed.status, 1);
  EXPECT_EQ(mixed.out, "A FCI_OK\nB FCI_ERR_IN_TYPE\n- FCI_FAILED\n");

  // Texts a download would refuse, for they would break out of the procedure; the serial
  // number is not written into it, nor what lies past the 20 characters of an instruction.
  const std::string record = R"("input": {"type": "pressure", "units": 6, "urv": 100}, "output": {"type": "generic",
       "units": 39, "lrv": 4, "urv": 20}, "comm": {"type": "none"}, "relation": {"type": "linear"},
       "test": {"type": "proportional", "points": [0, 100]})";
  const std::string texts =
      Write("texts.json", R"({"tags": [{"tag": "C", "setup": "x\"\r#MW=A\r", )" + record +
                              R"(}, {"tag": "D", "serial": "S\u0009N", )" + record +
                              R"(}, {"tag": "E", "cleanup": "Vent 'A'; close B", )" + record +
                              R"(}, {"tag": "F", "setup": "Isolate valve V-12, \"A\"\r", )" + record + "}]}");
  const ProgramRun unsafe = Fci("validate " + ShellWord(texts));
  EXPECT_EQ(unsafe.status, 1);
  EXPECT_EQ(unsafe.out, "C FCI_ERR_TAG\nD FCI_OK\nE FCI_OK\nF FCI_OK\n");
  EXPECT_NE(unsafe.err.find(texts + ": tag 0: field \"setup\": holds a quotation mark or a control character"),
            std::string::npos)
      << unsafe.err;
  // D's serial holds a TAB, but must draw no complaint.
  EXPECT_EQ(unsafe.err.find("\"serial\""), std::string::npos) << unsafe.err;
  EXPECT_NE(mixed.err.find("fci: B: the instrument can apply only a pressure or an electrical input\n"),
            std::string::npos)
      << mixed.err;

  // What the driver refuses only when it stores a tag is found here too, and with a model
  // named, what depends on the model; every reason is on standard error.
  const std::string good = R"("input": {"type": "pressure", "units": 6, "urv": 100}, "output": {"type": "generic",
      "units": 39, "lrv": 4, "urv": 20}, "comm": {"type": "none"}, "relation": {"type": "linear"})";
  // The first tag is 3 + 19 = 22 characters long, the second holds a '/', and LOOP has a setup of
  // 43 characters, of which the instrument would show "Isolate the valve an".
  const std::string limits = Write("limits.json", R"({"tags": [
      {"tag": "PT-1012345678901234567", )" + good + R"(, "test": {"type": "proportional", "points": [0, 100]}},
      {"tag": "PT/101", )" + good + R"(, "test": {"type": "proportional", "points": [0, 100]}},
      {"tag": "LOOP", "setup": "Isolate the valve and vent the impulse line", )" +
                                                      good + R"(,
       "test": {"type": "proportional", "power_source": 2, "points": [0, 100]}}]})");
  const ProgramRun refused = Fci("validate " + ShellWord(limits));
  EXPECT_EQ(refused.status, 1);
  // LOOP passes: too long an instruction earns a note, not a refusal, and its power source is
  // judged only once a model is named.
  EXPECT_EQ(refused.out, "PT-1012345678901234567 FCI_ERR_TAGLENGTH\nPT/101 FCI_ERR_TAG\nLOOP FCI_OK\n");
  EXPECT_NE(refused.err.find("the device tag has 22 characters; at most 20 fit"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("note: LOOP: the setup instructions have 43 characters; the instrument shows only the "
                             "first 20"),
            std::string::npos)
      << refused.err;

  const ProgramRun safe = Fci("validate --json --model HVC740IS " + ShellWord(limits));
  EXPECT_EQ(safe.status, 1);
  // With --json, standard output must be the document and nothing else, or parse throws and the
  // test fails.
  const nlohmann::json document = nlohmann::json::parse(safe.out);
  EXPECT_EQ(document["schema"], 1);
  EXPECT_EQ(document["kind"], "fci.validate");
  EXPECT_EQ(document["valid"], false);
  // Index 2 is LOOP, FCI_OK a moment ago; naming the model is what turns its power_source into an
  // error.
  EXPECT_EQ(document["tags"][2]["status"], "FCI_ERR_POWER");
  EXPECT_NE(document["tags"][2]["problems"][0].get<std::string>().find("supplies no loop power"), std::string::npos);

  // Status 2 sets an unknown model apart from refused tags, which give 1.
  EXPECT_EQ(Fci("validate --model XY100 " + ShellWord(limits)).status, 2);
}

// The simulator is given a firmware one step below the oldest accepted, so the refusal is tested
// right at its edge.
TEST_F(FciDownload, OldFirmwareStopsBeforeTheFirstTag) {
  const std::string link = StartSimulator("--no-pacing --firmware V2.02.04 --memory " + ShellWord(memory_));
  ASSERT_FALSE(link.empty());
  const ProgramRun run = Fci("download " + ShellWord(FCI_EXAMPLE_TAGS), link);
  EXPECT_EQ(run.status, 4) << run.out << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("firmware V2.02.04 is older than V2.02.05"), std::string::npos) << run.err;
  // Unlike the first test, this one puts no file in the folder itself, so anything found there
  // would have come from the download.
  EXPECT_TRUE(std::filesystem::is_empty(memory_)) << "nothing was stored";
}

TEST_F(FciDownload, AProcedureStoredDespiteAReportedFailureIsSaidToBeThere) {
  // The error register is stuck: every transfer reports a failure, and is stored all the same.
  const std::string link = StartSimulator("--no-pacing --fault error-stuck=4 --memory " + ShellWord(memory_));
  ASSERT_FALSE(link.empty());
  const nlohmann::json examples = nlohmann::json::parse(ReadAll(FCI_EXAMPLE_TAGS));
  // Taken from the shipped examples so that the stored bytes can be held against kExpected; one
  // tag also leaves one output line to compare.
  const nlohmann::json one = {{"tags", {examples["tags"][0]}}};  // PT-101 alone
  const ProgramRun run = Fci("download " + ShellWord(Write("one.json", one.dump())), link);
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_EQ(run.out,
            "PT-101: stored in the calibrator as PT-101 all the same (the instrument lists it), though the driver "
            "reported a failure: no usable answer came from the instrument (FCI_COMM_ERROR)\n");
  // The whole text is compared, for a listed name alone would not show that the transfer was
  // complete.
  EXPECT_EQ(ReadAll(memory_ + "/PT-101"), kExpected.at("PT-101"));
}

TEST_F(FciDownload, InterruptClosesTheSessionBeforeExiting) {
  // The signal must land inside a transfer: the fixed waits keep every tag several seconds long.
  ASSERT_EQ(Fci("settings set ReplyDriven 0").status, 0);
  const std::string link = StartSimulator("--no-pacing --memory " + ShellWord(memory_));
  ASSERT_FALSE(link.empty());
  const std::string trace = dir() + "/trace.txt";
  // SIGINT while the first of three tags is being stored (each takes the driver's 3.7 s wait).
  const ProgramRun run =
      FciInterrupted("--trace " + ShellWord(trace) + " download " + ShellWord(FCI_EXAMPLE_TAGS), link, 3);
  // 130 is 128 plus 2, the number of SIGINT, as shells report it.
  EXPECT_EQ(run.status, 130) << run.err;
  EXPECT_NE(run.err.find("stopped"), std::string::npos) << run.err;
  // Only the last tag is checked, so the test does not depend on whether the tag in progress still
  // finishes.
  EXPECT_EQ(run.out.find("PG-301"), std::string::npos) << "the last tag was never started";
  // The instrument went back to local mode and the port was closed, in that order, last.
  const std::string text = ReadAll(trace);
  // The last such command counts, in case local mode was set more than once. The assertion must
  // come before the searches: with npos, local + 1 would wrap to 0 and search the whole trace.
  const std::size_t local = text.rfind("\"#KM=L");
  ASSERT_NE(local, std::string::npos) << text;
  EXPECT_EQ(text.find(" >> ", local + 1), std::string::npos) << "nothing sent after local mode";
  EXPECT_NE(text.find("-- closed", local), std::string::npos) << text;
}

TEST_F(FciDownload, BadFileIsRefusedBeforeAnyInstrumentTraffic) {
  // A has only a name, yet the one complaint is about B's urv, a string where a number belongs. A
  // wrong type refuses the whole file before the tags are judged, so no tag gets a line.
  const std::string tags = Write("bad.json", R"({"tags": [{"tag": "A"}, {"tag": "B", "input": {"type": "pressure",
      "urv": "100"}}]})");
  // No simulator: had the file been accepted, the session would fail on COM1.
  for (const char* command : {"download --verbose ", "validate --verbose "}) {
    const ProgramRun run = Fci(command + ShellWord(tags), dir() + "/nothing-here");
    EXPECT_EQ(run.status, 1) << command;
    EXPECT_EQ(run.out, "") << command;
    // Compared whole: the one complaint is all that may appear, even with --verbose on.
    EXPECT_EQ(run.err, "fci: " + tags + ": tag 1: field \"input.urv\": expected a number\n") << command;
  }
  // One tag twice: the second would replace the first in the instrument.
  const nlohmann::json examples = nlohmann::json::parse(ReadAll(FCI_EXAMPLE_TAGS));
  // PT-101 stands at 0 and 2 with FT-201 between, so the repeat must be found without the two
  // being neighbours.
  const std::string twice = Write(
      "twice.json", nlohmann::json({{"tags", {examples["tags"][0], examples["tags"][1], examples["tags"][0]}}}).dump());
  const ProgramRun download = Fci("download " + ShellWord(twice), dir() + "/nothing-here");
  EXPECT_EQ(download.status, 1);
  EXPECT_EQ(download.out, "");
  EXPECT_NE(download.err.find("the tag \"PT-101\" is named twice (tags 0 and 2)"), std::string::npos) << download.err;
  EXPECT_NE(download.err.find("nothing was stored"), std::string::npos) << download.err;
  const ProgramRun validate = Fci("validate " + ShellWord(twice));
  EXPECT_EQ(validate.status, 1);
  // validate marks both copies and still passes FT-201, while download above stores none of the
  // three.
  EXPECT_EQ(validate.out, "PT-101 FCI_ERR_TAG\nFT-201 FCI_OK\nPT-101 FCI_ERR_TAG\n");
  EXPECT_NE(validate.err.find("is named twice (tags 0 and 2)"), std::string::npos) << validate.err;

  const ProgramRun not_json = Fci("download " + ShellWord(Write("broken.json", "{\"tags\": [")));
  EXPECT_EQ(not_json.status, 1);
  EXPECT_NE(not_json.err.find("broken.json: not valid JSON"), std::string::npos) << not_json.err;
}

}  // namespace
