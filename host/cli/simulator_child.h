// hvcsim run by the host: the simulated instrument on a pty reached through a link, with its
// memory in a folder, and the simulated technician's field run over that memory.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/process.h"

namespace host {

class SimulatorChild {
 public:
  // Starts `program` --link LINK --memory MEMORY and waits for its "ready LINK" line. On
  // failure the program is stopped again and nullptr comes back with the reason in `error`.
  static std::unique_ptr<SimulatorChild> Start(const std::string& program, const std::string& link,
                                               const std::string& memory, std::string& error);

  // Asks the simulator to end. True when it ended by itself and took its link with it; a
  // link it left behind is removed here, and `error` says what went wrong.
  bool Stop(std::string& error);

  const std::string& link() const { return link_; }

 private:
  SimulatorChild(std::unique_ptr<platform::ChildProcess> process, std::string link)
      : process_(std::move(process)), link_(std::move(link)) {}

  std::unique_ptr<platform::ChildProcess> process_;
  std::string link_;
};

// How long the simulator may take to say it is ready, and the field run to print its next line.
inline constexpr std::uint32_t kSimulatorReadyMs = 15000;
inline constexpr std::uint32_t kFieldRunLineMs = 60000;

// `program` field-run --memory MEMORY --seed SEED --tags TAGS (the technician reads each
// device's serial number from the tags file): each line it prints is handed to `on_line`. True
// when it ran to its end with exit code 0; else `error` says why.
bool RunFieldRun(const std::string& program, const std::string& memory, std::uint64_t seed, const std::string& tags,
                 const std::function<void(const std::string&)>& on_line, std::string& error);

}  // namespace host
