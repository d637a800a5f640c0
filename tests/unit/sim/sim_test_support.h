// Helpers for the simulator tests: talk to an engine on the virtual clock and see every
// reply byte with the time it arrives.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "sim/engine.h"

namespace simtest {

struct Output {
  std::string bytes;
  std::vector<std::uint64_t> at;  // arrival time of each byte, ms after the command was sent
};

// Sends `sent` in one write and lets the virtual clock run until the engine has nothing
// more scheduled.
inline Output Exchange(sim::Engine& engine, platform::ScopedVirtualClock& clock, std::string_view sent) {
  const std::uint64_t start = clock.now_ms();
  engine.Receive(reinterpret_cast<const std::uint8_t*>(sent.data()), sent.size());
  Output output;
  std::vector<std::uint8_t> chunk;
  while (const auto next = engine.NextArrival()) {
    if (*next > clock.now_ms()) clock.clock().advance(*next - clock.now_ms());
    chunk.clear();
    engine.Collect(chunk);
    for (std::uint8_t byte : chunk) {
      output.bytes += static_cast<char>(byte);
      output.at.push_back(clock.now_ms() - start);
    }
  }
  return output;
}

// The procedure a driver writes for a 0 to 100 psi gauge-pressure transmitter with a 4 to
// 20 mA output, five points and "Isolate valve" as setup instruction.
inline std::string TransmitterProcedure(const std::string& name = "PT-101") {
  return "\"NM:" + name +
         "\rT:G\rIL:0.0 psi\rIH:100.0 psi\rOL:4.0 mA\rOH:20.0 mA\rNP:5\rMP:\rTO:0.50%% SPAN\rIC=I\rOC=PA\r"
         "OU=16\rIU=60\rUV=1\rTA=4.00,20.00,0.00,100.00,0,0,0.50\rTF\rTN=Enter, USER ID;\rTN=Enter, DUT S/N;\r"
         "TM=Isolate valve           ;\rTP=0.0,0.2500,1\rTP=25.0,0.2500,1\rTP=50.0,0.2500,1\rTP=75.0,0.2500,1\r"
         "TP=100.0,0.2500,1\r\"";
}

}  // namespace simtest
