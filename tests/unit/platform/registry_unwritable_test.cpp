// A hive this process may read but not change still answers every lookup, and a change says
// that the hive cannot be written, not that a key is missing. Each case runs in a child
// process that really cannot write: an ordinary user on a hive in a folder that is not
// theirs (root drops to the user nobody), or a process whose files may not grow (a full disk).
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "tests/support/temp_hive.h"

namespace reg = platform::registry;
using reg::Root;
using reg::Status;

namespace {

enum class Limit { OrdinaryUser, DiskFull };

constexpr uid_t kNobody = 65534;

// Runs `body` in a child process under `limit` and returns what it reported.
std::string InChild(Limit limit, const std::function<std::string()>& body) {
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    bool limited = true;
    if (limit == Limit::OrdinaryUser && ::geteuid() == 0) {
      limited = ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
    } else if (limit == Limit::DiskFull) {
      ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the process
      const rlimit none{0, 0};
      limited = ::setrlimit(RLIMIT_FSIZE, &none) == 0;
    }
    const std::string report = limited ? body() : "the limit could not be set";
    std::size_t done = 0;
    while (done < report.size()) {
      const ssize_t n = ::write(out[1], report.data() + done, report.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(out[1]);
  std::string report;
  char chunk[512];
  ssize_t n = 0;
  while ((n = ::read(out[0], chunk, sizeof chunk)) > 0) report.append(chunk, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return report;
}

class UnwritableHiveTest : public TempHive {
 protected:
  void SetUp() override {
    TempHive::SetUp();
    reg::Key key;
    ASSERT_EQ(reg::CreateKey(Root::ClassesRoot, "CLSID\\{C1}\\InprocServer32", key), Status::Ok);
    ASSERT_EQ(reg::SetString(key, "", "/opt/fci/hvc740.so"), Status::Ok);
    // Closed, as when no process has it open: the log and its index are gone.
    reg::ResetHive();
  }
  void TearDown() override {
    ::chmod(dir().c_str(), 0700);
    ::chmod(file().c_str(), 0600);
    TempHive::TearDown();
  }

  // What a process that may not write sees: every outcome, one per line.
  static std::string Lookups() {
    reg::ClearLastFailure();  // whatever the parent saw before
    std::string seen;
    const auto note = [&](const std::string& what, Status status) {
      seen += what + "=" + reg::StatusName(status) + "\n";
    };
    reg::Key key;
    note("open", reg::OpenKey(Root::ClassesRoot, "CLSID\\{C1}\\InprocServer32", reg::Access::Query, key));
    std::string text;
    note("read", reg::GetString(key, "", text));
    seen += "text=" + text + "\n";
    reg::Key clsid;
    std::vector<std::string> names;
    note("list", reg::OpenKey(Root::ClassesRoot, "CLSID", reg::Access::Query, clsid) == Status::Ok
                     ? reg::ListSubkeys(clsid, names)
                     : Status::Failed);
    seen += "names=" + std::to_string(names.size()) + "\n";
    reg::Key missing;
    note("missing", reg::OpenKey(Root::ClassesRoot, "CLSID\\{C2}", reg::Access::Query, missing));
    seen += "no failure yet=" + reg::LastFailure() + "\n";
    reg::Key made;
    note("create", reg::CreateKey(Root::ClassesRoot, "CLSID\\{C2}", made));
    seen += "why=" + reg::LastFailure() + "\n";
    reg::Key full;
    reg::OpenKey(Root::ClassesRoot, "CLSID\\{C1}", reg::Access::Full, full);
    note("set", reg::SetString(full, "", "changed"));
    note("still read", reg::GetString(key, "", text));
    return seen;
  }
};

TEST_F(UnwritableHiveTest, LookupsWorkAndChangesSayTheHiveCannotBeWritten) {
  for (const Limit limit : {Limit::OrdinaryUser, Limit::DiskFull}) {
    SCOPED_TRACE(limit == Limit::OrdinaryUser ? "ordinary user" : "full disk");
    // Readable by everyone, writable by nobody but root (whom the child stops being).
    ASSERT_EQ(::chmod(dir().c_str(), limit == Limit::OrdinaryUser ? 0555 : 0755), 0);
    ASSERT_EQ(::chmod(file().c_str(), limit == Limit::OrdinaryUser ? 0444 : 0644), 0);
    const std::string seen = InChild(limit, Lookups);
    const std::string why = "why=the registry hive " + file() + " cannot be written";
    EXPECT_NE(seen.find(why), std::string::npos) << seen;
    const std::size_t at = seen.find("why=");
    ASSERT_NE(at, std::string::npos) << seen;
    const std::string outcomes = seen.substr(0, at) + seen.substr(seen.find('\n', at) + 1);
    EXPECT_EQ(outcomes,
              "open=Ok\nread=Ok\ntext=/opt/fci/hvc740.so\nlist=Ok\nnames=1\nmissing=NotFound\nno failure yet=\n"
              "create=Failed\nset=Failed\nstill read=Ok\n");
  }
  // Nothing was changed.
  reg::Key key;
  EXPECT_EQ(reg::OpenKey(Root::ClassesRoot, "CLSID\\{C2}", reg::Access::Query, key), Status::NotFound);
  ASSERT_EQ(reg::OpenKey(Root::ClassesRoot, "CLSID\\{C1}", reg::Access::Query, key), Status::Ok);
  std::string text;
  EXPECT_EQ(reg::GetString(key, "", text), Status::NotFound);
}

TEST_F(UnwritableHiveTest, MissingHiveIsEmptyAndUnreadableOneSaysWhy) {
  // No file: nothing is registered, and reading makes no file.
  ::setenv("FCI_REGISTRY", (dir() + "/none.sqlite").c_str(), 1);
  reg::ResetHive();
  reg::ClearLastFailure();  // what an earlier test's hive said
  reg::Key key;
  EXPECT_EQ(reg::OpenKey(Root::ClassesRoot, "CLSID", reg::Access::Query, key), Status::NotFound);
  EXPECT_EQ(reg::OpenKey(Root::ClassesRoot, "", reg::Access::Query, key), Status::Ok);
  std::vector<std::string> names;
  EXPECT_EQ(reg::ListSubkeys(key, names), Status::Ok);
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(reg::LastFailure().empty());
  EXPECT_FALSE(std::filesystem::exists(dir() + "/none.sqlite"));

  // A file that is no hive: the lookup fails and says so.
  const std::string garbage = dir() + "/garbage.sqlite";
  { std::ofstream(garbage) << std::string(4096, 'x'); }
  ::setenv("FCI_REGISTRY", garbage.c_str(), 1);
  reg::ResetHive();
  EXPECT_EQ(reg::OpenKey(Root::ClassesRoot, "CLSID", reg::Access::Query, key), Status::Failed);
  EXPECT_EQ(reg::LastFailure().rfind("the registry hive " + garbage + " cannot be read: ", 0), 0u)
      << reg::LastFailure();
  reg::ClearLastFailure();
  EXPECT_TRUE(reg::LastFailure().empty());
}

}  // namespace
