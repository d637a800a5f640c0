#include "sim/serve.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

#include "platform/clock.h"
#include "platform/pty.h"
#include "platform/stop_signal.h"
#include "sim/line_rate.h"

namespace sim {
namespace fs = std::filesystem;
namespace {

constexpr std::uint64_t kIdlePollUs = 50'000;

// Beside the link, `<link>.pid` names the simulator that made it, so that a second one can
// tell a link in use from one a killed run left behind.
std::string PidFileOf(const std::string& link) { return link + ".pid"; }

// This process's id, as /proc names it.
std::string OwnPid() {
  std::error_code error;
  return fs::read_symlink("/proc/self", error).string();
}

// The simulator named in the pid file beside `link`, when it is still running.
std::string RunningOwner(const std::string& link) {
  std::ifstream file(PidFileOf(link));
  std::string pid;
  if (!(file >> pid) || pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) return {};
  if (pid == OwnPid()) return {};
  std::ifstream comm("/proc/" + pid + "/comm");
  std::string name;
  if (!(comm >> name) || name != "hvcsim") return {};  // gone, or the number now names another program
  return pid;
}

// Points `link` at the pty device. A link another running simulator made is refused; an old
// link left by a run that was killed is replaced; anything else at that path is left alone
// and refused.
bool MakeLink(const std::string& target, const std::string& link) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(link, error);
  if (fs::is_symlink(status)) {
    if (const std::string owner = RunningOwner(link); !owner.empty()) {
      std::cerr << "hvcsim: " << link << " is held by another running simulator (process " << owner
                << "); stop that one or choose another --link\n";
      return false;
    }
    fs::remove(link, error);
  } else if (fs::exists(status)) {
    std::cerr << "hvcsim: " << link << " exists and is not a symbolic link\n";
    return false;
  }
  fs::create_symlink(target, link, error);
  if (error) {
    std::cerr << "hvcsim: cannot create link " << link << ": " << error.message() << "\n";
    return false;
  }
  std::ofstream(PidFileOf(link), std::ios::trunc) << OwnPid() << "\n";
  return true;
}

void RemoveLink(const std::string& target, const std::string& link) {
  std::error_code error;
  if (fs::is_symlink(fs::symlink_status(link, error)) && fs::read_symlink(link, error) == target) {
    fs::remove(link, error);
    fs::remove(PidFileOf(link), error);
  }
}

}  // namespace

int ServeOnPty(Engine& engine, const std::string& link) {
  std::string error;
  std::unique_ptr<platform::Pty> pty = platform::Pty::Create(error);
  if (!pty) {
    std::cerr << "hvcsim: cannot create a pty: " << error << "\n";
    return 1;
  }
  platform::InstallStopSignalHandlers();
  platform::request_fine_timers();  // a byte leaves when the line gives it, not some microseconds after
  if (!link.empty() && !MakeLink(pty->slave_path(), link)) return 1;

  std::cout << "ready " << (link.empty() ? pty->slave_path() : link) << std::endl;

  std::vector<std::uint8_t> input(4096);
  std::vector<std::uint8_t> output;
  LineRate rate;
  int status = 0;
  while (!platform::StopRequested()) {
    // A client killed while it held the port must not keep it from the next one.
    static_cast<void>(pty->ClearAbandonedExclusive());
    // Timed in microseconds: a reply byte leaves when the line gives it, not at the next
    // whole millisecond.
    std::uint64_t timeout = kIdlePollUs;
    if (const auto next = engine.NextArrivalUs()) {
      const std::uint64_t now = platform::now_us();
      timeout = *next <= now ? 0 : std::min(*next - now, kIdlePollUs);
    }
    const long got = pty->Read(input.data(), input.size(), timeout);
    if (got < 0) {
      std::cerr << "hvcsim: reading the pty failed\n";
      status = 1;
      break;
    }
    // The line runs at the rate the client set on its side, as a cable at the port's settings.
    if (platform::LineSettings settings; pty->ClientCharacterFormat(settings) && LineRate::Of(settings) != rate) {
      rate = LineRate::Of(settings);
      engine.SetLineRate(rate);
    }
    // The bytes were written before they could be read: now is the first moment known to be
    // after their write.
    if (got > 0) engine.Receive(input.data(), static_cast<std::size_t>(got), platform::now_us());
    output.clear();
    engine.Collect(output);
    if (!output.empty() && !pty->Write(output.data(), output.size())) {
      std::cerr << "hvcsim: writing the pty failed\n";
      status = 1;
      break;
    }
  }
  if (!link.empty()) RemoveLink(pty->slave_path(), link);
  pty->Close();
  return status;
}

}  // namespace sim
