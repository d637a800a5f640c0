// The real module through fci: registration into a fresh hive, what the module exports, and
// fci id against hvcsim over a pty in real time.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "tests/support/programs.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(Module, ExportsExactlyTheFourEntryPoints) {
  FILE* pipe = popen(("nm -D --defined-only --format=just-symbols " + ShellWord(FCI_MODULE)).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string symbols;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) symbols += line;
  ASSERT_EQ(pclose(pipe), 0);
  EXPECT_EQ(symbols, "DllCanUnloadNow\nDllGetClassObject\nDllRegisterServer\nDllUnregisterServer\n");
}

class FciModule : public ProgramTest {};

// Every environment variable fci reads, and every exit code it gives, is in its help.
TEST_F(FciModule, HelpNamesTheEnvironmentAndTheExitCodes) {
  const ProgramRun run = Fci("--help");
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* name :
       {"FCI_COM<n>", "FCI_REGISTRY", "FCI_TRACE", "FCI_RECORDS", "FCI_CHROMIUM", "FCI_USAGE_FILE", "NO_COLOR"})
    EXPECT_TRUE(Contains(run.out, name)) << name << " missing from:\n" << run.out;
  for (const char* code : {" 0 ", " 1 ", " 2 ", " 3 ", " 4 ", " 5 ", " 130 "})
    EXPECT_TRUE(Contains(run.out, code)) << "exit code" << code << "missing from:\n" << run.out;
}

TEST_F(FciModule, RegisterListAndUnregister) {
  ProgramRun run = Fci("register " + ShellWord(FCI_MODULE));
  ASSERT_EQ(run.status, 0) << run.err;
  run = Fci("classes");
  EXPECT_EQ(run.status, 0);
  for (const char* prog_id : {"Varek.HVC740", "Varek.HVC410", "Varek.HVC430", "TormalindQ520"}) {
    EXPECT_TRUE(Contains(run.out, prog_id)) << run.out;
  }
  EXPECT_TRUE(Contains(run.out, "{FF5EFD4D-7B15-11D1-B326-00001CBE02AA}  Varek HVC 740 Calibrator")) << run.out;

  run = Fci("reg export 'HKCR\\CLSID\\{FF5EFD4D-7B15-11D1-B326-00001CBE02AA}\\InprocServer32'");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\CLSID\\{FF5EFD4D-7B15-11D1-B326-00001CBE02AA}\\InprocServer32]\n@=\"" +
                std::filesystem::canonical(FCI_MODULE).string() + "\"\n\"ThreadingModel\"=\"Both\"\n\n");

  // Registering again makes the class keys afresh, and the settings stored under them go: said,
  // with what was stored.
  ASSERT_EQ(Fci("settings set Retries 5").status, 0);
  ASSERT_EQ(Fci("settings set RetryTimeoutMs 2000").status, 0);
  run = Fci("register " + ShellWord(FCI_MODULE));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.err, "the driver's stored settings were reset: Retries 5, RetryTimeoutMs 2000")) << run.err;
  EXPECT_TRUE(Contains(Fci("settings").out, "  Retries         3     not stored: the default\n"));
  run = Fci("register " + ShellWord(FCI_MODULE));
  EXPECT_EQ(run.err, "") << "nothing stored, nothing reset";

  run = Fci("unregister " + ShellWord(FCI_MODULE));
  ASSERT_EQ(run.status, 0) << run.err;
  run = Fci("classes");
  EXPECT_FALSE(Contains(run.out, "Varek")) << run.out;
  EXPECT_EQ(Fci("reg export 'HKCR\\Varek.HVC740'").status, 1);
}

// fci register and unregister over and over, beside fci classes reading and fci settings set
// writing: a reader sees the four classes or none, and the writer is never turned away.
TEST_F(FciModule, RegistrationBesideReadersAndWritersIsAllOrNothing) {
  const std::string fci = "env FCI_REGISTRY=" + ShellWord(hive()) + " " + ShellWord(FCI_PROGRAM);
  const std::string done = ShellWord(dir() + "/done");
  const std::string script = "( while [ ! -e " + done + " ]; do " + fci + " register " + ShellWord(FCI_MODULE) + "; " +
                             fci + " unregister " + ShellWord(FCI_MODULE) + "; done ) >/dev/null 2>&1 &\n" +
                             "( for i in $(seq 100); do " + fci + " settings set Retries 4 >/dev/null 2>>" +
                             ShellWord(dir() + "/refused") + "; done ) &\n" + "for i in $(seq 80); do " + fci +
                             " classes 2>/dev/null | grep -c ' Calibrator$'; done >" + ShellWord(dir() + "/seen") +
                             "\n" + "wait %2; touch " + done + "; wait\n";
  ASSERT_EQ(std::system(("bash -c " + ShellWord(script)).c_str()), 0);
  std::istringstream seen(ReadAll(dir() + "/seen"));
  int reads = 0;
  for (std::string count; std::getline(seen, count); ++reads) {
    EXPECT_TRUE(count == "0" || count == "4") << "read " << reads << " saw " << count << " of the 4 classes";
  }
  EXPECT_EQ(reads, 80);
  EXPECT_EQ(ReadAll(dir() + "/refused"), "");
}

// A user who is not root kills fci while it holds the simulator's port, and then runs it again:
// the port is free, as a real port is once its holder is gone. As root the test plays that
// user with setpriv, since the exclusive flag never keeps root out.
TEST_F(FciModule, KilledClientLeavesTheSimulatorsPortToTheNextUnprivilegedOne) {
  std::string as_user;
  if (geteuid() == 0) {
    if (std::system("setpriv --version >/dev/null 2>&1") != 0 || std::system("id nobody >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "running as root without setpriv or the user nobody: no unprivileged user to run as";
    }
    as_user = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
    std::filesystem::permissions(dir(), std::filesystem::perms::all);
  }
  const std::string link = dir() + "/sim";
  const std::string fci =
      as_user + "env FCI_REGISTRY=" + ShellWord(hive()) + " FCI_COM1=" + ShellWord(link) + " " + ShellWord(FCI_PROGRAM);
  ASSERT_EQ(std::system((fci + " register " + ShellWord(FCI_MODULE) + " >/dev/null").c_str()), 0);
  // The fixed waits hold the first fci in its opening long enough to be killed there.
  ASSERT_EQ(std::system((fci + " settings set ReplyDriven 0 >/dev/null").c_str()), 0);

  FILE* simulator = popen(
      ("echo $$; exec " + as_user + ShellWord(FCI_SIMULATOR) + " --no-pacing --link " + ShellWord(link)).c_str(), "r");
  ASSERT_NE(simulator, nullptr);
  char line[512] = {};
  ASSERT_NE(std::fgets(line, sizeof line, simulator), nullptr);
  const long simulator_pid = std::atol(line);
  ASSERT_NE(std::fgets(line, sizeof line, simulator), nullptr);
  ASSERT_EQ(std::string(line), "ready " + link + "\n");

  const std::string killed = fci + " id >/dev/null 2>&1 & pid=$!; sleep 2; kill -KILL $pid; wait $pid; sleep 0.3";
  std::system(killed.c_str());
  ASSERT_EQ(std::system((fci + " settings set ReplyDriven 1 >/dev/null").c_str()), 0);
  FILE* again = popen((fci + " id 2>&1").c_str(), "r");
  ASSERT_NE(again, nullptr);
  std::string output;
  while (std::fgets(line, sizeof line, again) != nullptr) output += line;
  const int status = pclose(again);
  kill(static_cast<pid_t>(simulator_pid), SIGTERM);
  pclose(simulator);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << output;
  EXPECT_TRUE(Contains(output, "open: FCI_OK")) << output;
}

TEST_F(FciModule, ModulePathsWithAQuoteOrTooLongForTheBuffer) {
  const std::string quoted_dir = dir() + "/it's here";
  std::filesystem::create_directories(quoted_dir);
  std::filesystem::copy_file(FCI_MODULE, quoted_dir + "/hvc740.so");
  ProgramRun run = Fci("register " + ShellWord(quoted_dir + "/hvc740.so"));
  ASSERT_EQ(run.status, 0) << run.err;
  run = Fci("reg export 'HKCR\\CLSID\\{88BBD882-D3B4-4e02-BB23-7B005425E363}\\InprocServer32'");
  EXPECT_TRUE(Contains(run.out, "@=\"" + quoted_dir + "/hvc740.so\"")) << run.out;

  // Backslashes and double quotes are escaped in the export text.
  const std::string odd_dir = dir() + "/back\\slash \"q\"";
  std::filesystem::create_directories(odd_dir);
  std::filesystem::copy_file(FCI_MODULE, odd_dir + "/hvc740.so");
  ASSERT_EQ(Fci("register " + ShellWord(odd_dir + "/hvc740.so")).status, 0);
  run = Fci("reg export 'HKCR\\CLSID\\{88BBD882-D3B4-4e02-BB23-7B005425E363}\\InprocServer32'");
  EXPECT_TRUE(Contains(run.out, "@=\"" + dir() + "/back\\\\slash \\\"q\\\"/hvc740.so\"")) << run.out;

  // 260 characters and more do not fit the module name buffer.
  std::string long_dir = dir();
  while (long_dir.size() < 260) long_dir += "/" + std::string(60, 'd');
  std::filesystem::create_directories(long_dir);
  std::filesystem::copy_file(FCI_MODULE, long_dir + "/hvc740.so");
  run = Fci("register " + ShellWord(long_dir + "/hvc740.so"));
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, "0x8007007A")) << run.err;
}

// The cable is pulled after the session opened, while GetId asks again: an identity that did
// not come back is a failure, not an instrument called "Unknown".
TEST_F(FciModule, AnIdentityThatDidNotReadIsAFailure) {
  ASSERT_EQ(Fci("register " + ShellWord(FCI_MODULE)).status, 0);
  ASSERT_EQ(Fci("settings set ReplyDriven 1").status, 0);
  const std::string link = StartSimulator("--no-pacing --fault unplug-after=90");
  ASSERT_FALSE(link.empty());
  const ProgramRun run = Fci("id", link);
  StopSimulator();
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_TRUE(Contains(run.out, "open: FCI_OK")) << run.out;
  EXPECT_TRUE(Contains(run.err, "serial number did not come back readable")) << run.err;
}

// With the fixed waits, as a driver nobody configured runs: the default pacing over a real pty.
TEST_F(FciModule, IdentifiesTheInstrumentAndExplainsFailures) {
  ASSERT_EQ(Fci("register " + ShellWord(FCI_MODULE)).status, 0);
  struct Case {
    const char* options;  // of hvcsim
    int status;           // the documented exit code
    const char* open;
    const char* model;  // on standard output, when the identity was read
    const char* cause;  // on standard error: what came back
  } cases[] = {
      {"", 0, "open: FCI_OK", "model: HVC740\nserial: 74012345\nfirmware: V2.30\n", nullptr},
      {"--model XY100", 4, nullptr, nullptr, "reports the model \"XY100\", which this driver does not take"},
      {"--firmware V2.02.04", 4, "open: FCI_REVISION_ERROR", "model: HVC740\n",
       "firmware V2.02.04 is older than V2.02.05"},
      {"--fault silent", 4, nullptr, nullptr, "nothing at all came back"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string link = StartSimulator(c.options);
    ASSERT_FALSE(link.empty());
    const ProgramRun run = Fci("id --verbose", link);
    const ProgramRun json = c.status == 0 ? Fci("id --json --port COM1", link) : ProgramRun{};
    StopSimulator();
    if (c.status == 0) {
      EXPECT_EQ(json.status, 0) << json.err;
      EXPECT_NE(json.out.find("\"schema\": 1,\n  \"kind\": \"fci.id\","), std::string::npos) << json.out;
      EXPECT_NE(json.out.find("\"firmware\": \"V2.30\",\n  \"minimum_firmware\": \"V2.02.05\",\n  \"accepted\": true"),
                std::string::npos)
          << json.out;
    }
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    if (c.open != nullptr) {
      EXPECT_TRUE(Contains(run.out, c.open)) << run.out;
      EXPECT_TRUE(Contains(run.err, std::string("Open: ") + (c.open + 6))) << run.err;  // --verbose
    }
    if (c.model != nullptr) {
      EXPECT_TRUE(Contains(run.out, c.model)) << run.out;
      EXPECT_TRUE(Contains(run.out, "manufacturer: Varek\n")) << run.out;
      EXPECT_FALSE(Contains(run.out, "session: 0\n")) << run.out;
      EXPECT_TRUE(Contains(run.err, "GetId: FCI_OK")) << run.err;
    } else {
      EXPECT_EQ(run.out, "") << "no identity is shown that was not read";
    }
    if (c.cause != nullptr) {
      EXPECT_TRUE(Contains(run.err, c.cause)) << run.err;
      EXPECT_TRUE(Contains(run.err, c.status == 4 && c.open == nullptr ? "COM1 leads to " + link : "firmware"))
          << "names the device: " << run.err;
    }
    EXPECT_FALSE(Contains(run.err, "talking to the instrument"));  // not a terminal
  }
  // The sessions stored the default settings under the first class's key.
  const ProgramRun settings =
      Fci("reg export 'HKEY_CLASSES_ROOT\\CLSID\\{FF5EFD4D-7B15-11D1-B326-00001CBE02AA}\\Data'");
  EXPECT_TRUE(Contains(settings.out, "\"Retries\"=dword:00000003\n\"RetryTimeoutMs\"=dword:000003e8\n"))
      << settings.out;
}

// FCI_USAGE_FILE: the figures are fci's own, not those of the large program that started it
// (the kernel's ru_maxrss carries that one's peak over into the program it executes); a file
// that cannot be written stops the command before it does anything.
TEST_F(FciModule, UsageFileHoldsTheProcessesOwnFiguresOrNothingIsDone) {
  ASSERT_EQ(Fci("register " + ShellWord(FCI_MODULE)).status, 0);
  const std::string usage = dir() + "/usage.json";
  // fci executed by a shell that this test started, in that shell's place: the shell's process
  // carries the test's peak. The peak fci reports, in KiB.
  const auto peak_of_a_run = [&](const char* retries) -> unsigned long long {
    const std::string command = "exec env FCI_USAGE_FILE=" + ShellWord(usage) + " FCI_REGISTRY=" + ShellWord(hive()) +
                                " " + ShellWord(FCI_PROGRAM) + " settings set Retries " + retries + " >/dev/null";
    if (std::system(command.c_str()) != 0) return 0;
    const std::string figures = ReadAll(usage);
    unsigned long long peak_kib = 0;
    double user_s = -1, system_s = -1;
    const int read = std::sscanf(figures.c_str(), "{\"user_s\":%lf,\"system_s\":%lf,\"peak_kib\":%llu}", &user_s,
                                 &system_s, &peak_kib);
    EXPECT_EQ(read, 3) << figures;
    EXPECT_GE(user_s, 0) << figures;
    EXPECT_GE(system_s, 0) << figures;
    return peak_kib;
  };
  const unsigned long long alone_kib = peak_of_a_run("4");
  ASSERT_GT(alone_kib, 0u);
  constexpr std::size_t kParentBytes = 256u << 20;
  std::vector<char> parent(kParentBytes);
  for (std::size_t at = 0; at < parent.size(); at += 4096) parent[at] = 1;  // resident, not only reserved
  const unsigned long long beside_kib = peak_of_a_run("5");
  EXPECT_LT(beside_kib, alone_kib + kParentBytes / 2 / 1024) << "the parent's peak is in fci's";
  EXPECT_GT(parent[4096], 0);

  ASSERT_EQ(setenv("FCI_USAGE_FILE", (dir() + "/no-such-folder/usage.json").c_str(), 1), 0);
  const ProgramRun run = Fci("settings set Retries 7");
  unsetenv("FCI_USAGE_FILE");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, "nothing was done: FCI_USAGE_FILE names " + dir() + "/no-such-folder/usage.json"))
      << run.err;
  EXPECT_TRUE(Contains(Fci("settings").out, "  Retries         5     stored\n"));
}

TEST_F(FciModule, SettingsAreShownAndSetOnlyWithinTheirRanges) {
  ASSERT_EQ(Fci("register " + ShellWord(FCI_MODULE)).status, 0);
  ProgramRun run = Fci("settings");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "  ReplyDriven     0     not stored: the default\n")) << run.out;
  struct Case {
    const char* arguments;
    int status;
  } cases[] = {
      {"replydriven 1", 0},
      {"ReplyDriven 2", 1},
      {"Retries 2", 1},
      {"Retries 10", 0},
      {"Retries -3", 1},
      {"Retries 0x5", 1},
      {"RetryTimeoutMs 99", 1},
      {"RetryTimeoutMs 5000", 0},
      {"RetryTimeoutMs 5001", 1},
      {"PctMemUsable 101", 1},
      {"Baud 1", 1},
      {"Retries 99999999999", 1},
  };
  for (const Case& c : cases) {
    run = Fci(std::string("settings set ") + c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments << ": " << run.out << run.err;
    EXPECT_EQ(run.err.empty(), c.status == 0) << c.arguments << ": " << run.err;
  }
  // The key was made as the driver's first load makes it, then the accepted values went in.
  run = Fci("reg export 'HKEY_CLASSES_ROOT\\CLSID\\{FF5EFD4D-7B15-11D1-B326-00001CBE02AA}\\Data'");
  EXPECT_TRUE(Contains(run.out,
                       "\"Retries\"=dword:0000000a\n\"RetryTimeoutMs\"=dword:00001388\n"
                       "\"PctMemUsable\"=dword:00000032\n\"ReplyDriven\"=dword:00000001\n"))
      << run.out;
  run = Fci("settings");
  EXPECT_TRUE(Contains(run.out, "  Retries         10    stored\n")) << run.out;
  EXPECT_TRUE(Contains(run.out, "  ReplyDriven     1     stored\n")) << run.out;
}

TEST_F(FciModule, PortThatCannotBeOpenedIsExplained) {
  ASSERT_EQ(Fci("register " + ShellWord(FCI_MODULE)).status, 0);
  const std::string missing = dir() + "/no-such-device";
  const ProgramRun run = Fci("id", missing);
  EXPECT_EQ(run.status, 4);
  // The first line says what happened first: the device is not there, not that no answer came.
  EXPECT_EQ(run.err.substr(0, run.err.find('\n')),
            "fci: no session on COM1: the serial device " + missing + " is not there")
      << run.err;
  EXPECT_TRUE(Contains(run.err, missing)) << run.err;
}

TEST_F(FciModule, HiveThatCannotBeWrittenOrReadIsNotCalledUnregistered) {
  ASSERT_EQ(Fci("register " + ShellWord(FCI_MODULE)).status, 0);
  const std::string missing = dir() + "/no-such-device";

  // A full disk: registering again fails and says why; everything that only reads still works.
  ProgramRun run = Fci("register " + ShellWord(FCI_MODULE), "", true);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, "the registry hive " + hive() + " cannot be written")) << run.err;
  run = Fci("ports set 1 /dev/ttyUSB0", "", true);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, "the registry hive " + hive() + " cannot be written")) << run.err;
  run = Fci("classes", "", true);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "Varek.HVC740")) << run.out;
  run = Fci("id", missing, true);
  EXPECT_EQ(run.status, 4) << run.err;  // it got as far as the port
  EXPECT_TRUE(Contains(run.err, "no session on COM1")) << run.err;
  EXPECT_FALSE(Contains(run.err, "not registered")) << run.err;

  // A file that is no hive: the commands say it cannot be read, not that nothing is registered.
  std::ofstream(hive(), std::ios::trunc) << std::string(4096, 'x');
  std::filesystem::remove(hive() + "-wal");
  std::filesystem::remove(hive() + "-shm");
  for (const char* command : {"id", "classes"}) {
    SCOPED_TRACE(command);
    run = Fci(command, missing);
    EXPECT_EQ(run.status, std::string(command) == "id" ? 5 : 1);  // the driver cannot be loaded
    EXPECT_TRUE(Contains(run.err, "the registry hive " + hive() + " cannot be read")) << run.err;
    EXPECT_FALSE(Contains(run.err, "not registered")) << run.err;
    EXPECT_FALSE(Contains(run.err, "fci register")) << run.err;
  }
}

TEST_F(FciModule, ClearAsksTheMemoryAgainAndDoctorFindsTheInstrument) {
  ASSERT_EQ(Fci("register " + ShellWord(FCI_MODULE)).status, 0);
  const std::string memory = dir() + "/memory";
  std::filesystem::create_directories(memory);
  std::ofstream(memory + "/OLD", std::ios::binary) << "\"NM:OLD\rNP:0\rTA=0,1,0,1,0,0,1\r\"";
  // The error register is stuck: the erase command reports a failure whatever happened.
  const std::string link = StartSimulator("--no-pacing --fault error-stuck=4 --memory " + ShellWord(memory));
  ASSERT_FALSE(link.empty());
  const ProgramRun clear = Fci("clear --yes", link);
  EXPECT_EQ(clear.status, 0) << clear.err;
  EXPECT_EQ(clear.out, "memory erased: no procedure or result is left\n");
  EXPECT_TRUE(Contains(clear.err, "the erase command reported a failure")) << clear.err;
  EXPECT_TRUE(std::filesystem::is_empty(memory));

  const ProgramRun doctor = Fci("doctor", link);
  EXPECT_EQ(doctor.status, 0) << doctor.out << doctor.err;
  EXPECT_TRUE(Contains(doctor.out, "COM1  " + link + " -> /dev/pts/")) << doctor.out;
  EXPECT_TRUE(Contains(doctor.out, "opens; HVC740 firmware V2.30 serial 74012345: accepted")) << doctor.out;
}

TEST_F(FciModule, UnregisteredClassIsReported) {
  const ProgramRun run = Fci("id --class Varek.HVC740");
  EXPECT_EQ(run.status, 5);
  EXPECT_TRUE(Contains(run.err, "not registered")) << run.err;
  EXPECT_TRUE(Contains(run.err, "fci register")) << run.err;
}

}  // namespace
