// A real PostgreSQL server of the distribution's package for the tests of one program: made
// with initdb in a new temporary folder, started with pg_ctl on a free port of 127.0.0.1 (and
// a socket in that folder only), one database per test, stopped and removed when the program
// ends. The server runs with the rights of an unprivileged user: PostgreSQL refuses to run as
// root, so under root its folder is given to the "postgres" user of the package (or "nobody")
// and every server program runs as that user. A watchdog process stops the server and removes
// the folder should the test program die without ending it, so no server outlives its tests.
// Connections use a password, as a site's server would. For the tests the server does not wait
// for the disk; Durable() is one that does, as a site's server would, for measurements.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <libpq-fe.h>

class PostgresServer {
 public:
  // The server of this test program, started on first use.
  static PostgresServer& Shared() {
    static PostgresServer server(false);
    return server;
  }
  static PostgresServer& Durable() {
    static PostgresServer server(true);
    return server;
  }

  // Empty when the server runs; else why it does not.
  const std::string& failure() const { return failure_; }
  const std::string& password() const { return password_; }
  int port() const { return port_; }

  // The URL of `database` with the password in it.
  std::string Url(const std::string& database) const {
    return "postgresql://fci:" + password_ + "@127.0.0.1:" + std::to_string(port_) + "/" + database;
  }

  // A new empty database; its URL, or empty with the reason in `error`.
  std::string NewDatabase(std::string& error) {
    const std::string name = "records_" + std::to_string(++databases_);
    if (!Execute("CREATE DATABASE " + name, error)) return {};
    return Url(name);
  }

  // Runs one statement in the maintenance database; false with the server's message.
  bool Execute(const std::string& sql, std::string& error, const std::string& database = "postgres") const {
    PGconn* conn = PQconnectdb(Url(database).c_str());
    bool ok = PQstatus(conn) == CONNECTION_OK;
    if (ok) {
      PGresult* result = PQexec(conn, sql.c_str());
      const ExecStatusType status = PQresultStatus(result);
      ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
      if (!ok) error = PQresultErrorMessage(result);
      PQclear(result);
    } else {
      error = PQerrorMessage(conn);
    }
    PQfinish(conn);
    return ok;
  }

  ~PostgresServer() {
    // Closing the pipe is the watchdog's signal: it stops the server and removes the folder.
    if (watchdog_pipe_ >= 0) close(watchdog_pipe_);
    if (watchdog_ > 0) waitpid(watchdog_, nullptr, 0);
  }
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

 private:
  explicit PostgresServer(bool durable) : durable_(durable) { failure_ = Start(); }

  // The folder of the server programs: pg_config's, else the newest under /usr/lib/postgresql.
  static std::string ServerPrograms() {
    namespace fs = std::filesystem;
    if (FILE* pipe = popen("pg_config --bindir 2>/dev/null", "r")) {
      char line[4096] = {};
      const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
      pclose(pipe);
      std::string folder = read ? line : "";
      while (!folder.empty() && (folder.back() == '\n' || folder.back() == '\r')) folder.pop_back();
      if (!folder.empty() && fs::exists(fs::path(folder) / "initdb")) return folder;
    }
    std::string best;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ignored)) {
      const fs::path bin = entry.path() / "bin";
      if (fs::exists(bin / "initdb") && bin.string() > best) best = bin.string();
    }
    return best;
  }

  // A port of 127.0.0.1 that no one listens on just now.
  static int FreePort() {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    if (probe < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port = ntohs(address.sin_port);
    }
    close(probe);
    return port;
  }

  // Runs `arguments` (the program first) with the server user's rights, its output into the
  // folder's log; its exit status, or -1.
  int Run(const std::vector<std::string>& arguments) const {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const std::string log = folder_ + "/commands.log";
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
      }
      if (run_as_other_ && (setgroups(0, nullptr) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0)) _exit(126);
      execv(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string Log() const {
    std::ifstream file(folder_ + "/commands.log");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  std::string Start() {
    const std::string bin = ServerPrograms();
    if (bin.empty()) return "no PostgreSQL server programs (initdb, pg_ctl): run scripts/setup.sh";
    char pattern[] = "/tmp/fci-postgres-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return "no temporary folder";
    folder_ = pattern;
    if (geteuid() == 0) {
      const passwd* user = getpwnam("postgres");
      if (user == nullptr) user = getpwnam("nobody");
      if (user == nullptr)
        return "running as root, and there is neither a postgres nor a nobody user to run the server";
      run_as_other_ = true;
      uid_ = user->pw_uid;
      gid_ = user->pw_gid;
      if (chown(folder_.c_str(), uid_, gid_) != 0) return "cannot give " + folder_ + " to the server's user";
    }
    chmod(folder_.c_str(), 0700);
    password_ = "pw-" + std::to_string(getpid()) + "-s3cr3t";
    const std::string password_file = folder_ + "/password";
    std::ofstream(password_file) << password_ << "\n";
    if (run_as_other_ && chown(password_file.c_str(), uid_, gid_) != 0) return "cannot give the password file away";
    const std::string data = folder_ + "/data";
    if (Run({bin + "/initdb", "-D", data, "-U", "fci", "--auth-local=trust", "--auth-host=scram-sha-256",
             "--pwfile=" + password_file, "-E", "UTF8", "--locale=C", "--no-sync", "--no-instructions"}) != 0) {
      return "initdb failed: " + Log();
    }
    // Another program may take the port between the probe and the start: try again.
    for (int attempt = 0; attempt < 5; ++attempt) {
      port_ = FreePort();
      if (port_ == 0) return "no free port";
      std::string options =
          "-p " + std::to_string(port_) + " -k " + folder_ + " -c listen_addresses=127.0.0.1 -c max_connections=40";
      if (!durable_) options += " -c fsync=off -c synchronous_commit=off -c full_page_writes=off";
      if (Run({bin + "/pg_ctl", "-D", data, "-l", folder_ + "/server.log", "-w", "-t", "60", "-o", options, "start"}) ==
          0) {
        StartWatchdog(bin + "/pg_ctl", data);
        return {};
      }
    }
    return "pg_ctl could not start the server: " + Log();
  }

  // A child that waits for the end of the pipe (this program ending, however it ends), then
  // stops the server and removes its folder.
  void StartWatchdog(const std::string& pg_ctl, const std::string& data) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    // Everything the child needs is made before it is forked.
    const std::vector<std::string> stop = {pg_ctl, "-D", data, "-m", "immediate", "-w", "stop"};
    const pid_t child = fork();
    if (child < 0) {
      close(ends[0]);
      close(ends[1]);
      return;
    }
    if (child == 0) {
      close(ends[1]);
      char byte;
      while (read(ends[0], &byte, 1) > 0) {
      }
      Run(stop);
      std::error_code ignored;
      std::filesystem::remove_all(folder_, ignored);
      _exit(0);
    }
    close(ends[0]);
    watchdog_pipe_ = ends[1];
    watchdog_ = child;
  }

  bool durable_ = false;
  std::string failure_;
  std::string folder_;
  std::string password_;
  int port_ = 0;
  int databases_ = 0;
  bool run_as_other_ = false;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  int watchdog_pipe_ = -1;
  pid_t watchdog_ = -1;
};
