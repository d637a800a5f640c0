// A Windows host of the tests' own that runs the cells of the fault matrix through the
// system's COM runtime on the module, on a port that leads to hvcsim:
//
//   fault_host cells PORT SOUND       "ready", then for each line METHOD read from the input
//                                     one cell, on a driver object of its own, and "end"
//                                     after it: many cells in one process, since starting a
//                                     Windows program is costly under Wine. A cell is Open on
//                                     COM<PORT>, then METHOD (a column of the matrix: GetId,
//                                     ..., Upload, Close): "Open TEXT" and "METHOD TEXT" as
//                                     the table shows them (a tag uploaded as FCI_OK that is
//                                     not the one in the file SOUND shows "(differs)"), and
//                                     "took MS" for the method. After each cell the module is
//                                     unloaded when it can be, so that the next cell loads it
//                                     afresh, as a process of its own would. Ends at the end
//                                     of the input
//   fault_host store PORT POINTS      Open, DownloadTag of the matrix's PT-101 with POINTS
//                                     evenly spread test points, Close: "Open S",
//                                     "DownloadTag S", "Close S"
//   fault_host upload PORT [SOUND]    Open, "uploading", the whole upload, Close: "Open S",
//                                     "StartUploading S", "tag S POINTS" for each tag,
//                                     "reached end yes|no", "took MS", "Close S"; the first
//                                     tag uploaded as FCI_OK written to the file SOUND
//
// Statuses are printed as their short names (OK, COMM_ERROR). Exit 0 when the driver was
// created and the command ran; whether the statuses are right is for the caller to judge.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "host/instrument/driver_activation.h"
#include "platform/activation.h"
#include "tests/support/driver_calls.h"
#include "tests/support/fault_cells.h"
#include "tests/support/pressure_tag.h"

namespace {

using testsupport::DriverCalls;
using testsupport::ShortStatus;

void Say(const std::string& line) {
  // Each line at once: the caller watches the output file while the host runs.
  std::cout << line << std::endl;
}

long long MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

int RunCell(DriverCalls& calls, int port, const std::string& method_name, const char* sound_file) {
  std::ifstream file(sound_file, std::ios::binary);
  std::ostringstream sound;
  sound << file.rdbuf();
  if (!file) {
    std::cerr << "fault_host: cannot read the sound tag from " << sound_file << "\n";
    return 2;
  }
  for (const testsupport::FaultMethod& method : testsupport::FaultMethods()) {
    if (method_name != method.name) continue;
    const DriverCalls::Opened opened = calls.Open(port);
    Say("Open " + ShortStatus(opened.status));
    const auto start = std::chrono::steady_clock::now();
    const testsupport::FaultCell cell = method.run(calls, opened.session, sound.str());
    const long long took = MillisecondsSince(start);
    Say(method_name + " " + cell.text);
    Say("took " + std::to_string(took));
    // The session ends with its cell, as it would with the process, so that the next cell on
    // the port finds it free.
    if (method_name != "Close") calls.Close(opened.session);
    return 0;
  }
  std::cerr << "fault_host: no method " << method_name << "\n";
  return 2;
}

int Store(DriverCalls& calls, int port, int points) {
  const DriverCalls::Opened opened = calls.Open(port);
  Say("Open " + ShortStatus(opened.status));
  TagFixture tag;
  tag.EvenPoints(points);
  Say("DownloadTag " + ShortStatus(calls.DownloadTag(opened.session, tag).status));
  Say("Close " + ShortStatus(calls.Close(opened.session)));
  return 0;
}

int Upload(DriverCalls& calls, int port, const char* sound_file) {
  const DriverCalls::Opened opened = calls.Open(port);
  Say("Open " + ShortStatus(opened.status));
  Say("uploading");
  const auto start = std::chrono::steady_clock::now();
  const host::UploadRun run = calls.Upload(opened.session);
  const long long took = MillisecondsSince(start);
  Say("StartUploading " + ShortStatus(run.start_status));
  bool written = false;
  for (const host::UploadedTag& tag : run.tags) {
    const std::size_t points = tag.as_found ? tag.as_found->points.size() : 0;
    Say("tag " + ShortStatus(tag.status) + " " + std::to_string(points));
    if (sound_file != nullptr && tag.status == FCI_OK && !written) {
      std::ofstream(sound_file, std::ios::binary) << testsupport::TagText(tag);
      written = true;
    }
  }
  Say(std::string("reached end ") + (run.reached_end ? "yes" : "no"));
  Say("took " + std::to_string(took));
  Say("Close " + ShortStatus(calls.Close(opened.session)));
  return 0;
}

// The cells named on the input, one a line, each on a driver object of its own.
int RunCells(int port, const char* sound_file) {
  Say("ready");
  std::string method;
  while (std::getline(std::cin, method)) {
    if (!method.empty() && method.back() == '\r') method.pop_back();
    if (method.empty()) continue;
    {
      const host::DriverActivation activation = host::ActivateDriver("Varek.HVC740");
      if (activation.info == nullptr) {
        Say("failed " + activation.message);
      } else {
        DriverCalls calls(activation.info);
        activation.info->Release();  // the calls hold the object
        if (RunCell(calls, port, method, sound_file) != 0) Say("failed");
      }
    }
    platform::FreeUnusedLibraries();
    Say("end");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: fault_host cells PORT SOUND | store PORT POINTS | upload PORT [SOUND]\n";
    return 2;
  }
  const std::string command = argv[1];
  const int port = std::atoi(argv[2]);
  if (command == "cells") {
    if (argc != 4) {
      std::cerr << "fault_host: cells PORT SOUND\n";
      return 2;
    }
    return RunCells(port, argv[3]);
  }
  const host::DriverActivation activation = host::ActivateDriver("Varek.HVC740");
  if (activation.info == nullptr) {
    std::cerr << "fault_host: " << activation.message << "\n";
    return 1;
  }
  int status = 2;
  {
    DriverCalls calls(activation.info);
    activation.info->Release();  // the calls hold the object
    if (command == "store" && argc == 4) {
      status = Store(calls, port, std::atoi(argv[3]));
    } else if (command == "upload" && (argc == 3 || argc == 4)) {
      status = Upload(calls, port, argc == 4 ? argv[3] : nullptr);
    } else {
      std::cerr << "fault_host: unknown command or arguments\n";
    }
  }
  return status;
}
