/*
 * Checks the trace of serial traffic, which shows the bytes as escaped text followed by hex, by
 * driving devices over a pseudo-terminal pair and a loop peer. Each test chooses the trace file
 * before it opens the port, through FCI_TRACE or SetSerialTraceFile, and then moves known bytes.
 * Lines marked >> hold what was sent, lines marked << what was received. Tests that read the trace
 * back close the device first, because received bytes can be held until then.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/loop_device.h"
#include "platform/serial_device.h"
#include "pty_pair.h"

namespace {

using serial_test::ScopedEnv;
using serial_test::TempFile;

// Control bytes are escaped in the trace, so a traced CR LF does not split a line here.
std::vector<std::string> LinesWith(const std::string& text, const std::string& part) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.find(part) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

TEST(SerialTrace, ShowsBothDirectionsAsEscapedTextAndHex) {
  TempFile trace("trace");
  ScopedEnv env("FCI_TRACE", trace.path().c_str());
  serial_test::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  {
    auto device = platform::OpenSerialDevicePath(pty.slave_path());
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->SetTimeouts({100, 10, 2000, 0, 0}));
    std::uint32_t written = 0;
    // The explicit length keeps the bytes after the NUL; built from the literal alone, the string
    // would end after five.
    const std::string command("#RE?\r\0\xff\\", 8);
    ASSERT_TRUE(device->Write(command.data(), 8, written));
    pty.Send("RE=0\r\n");
    char reply[6] = {};
    std::uint32_t received = 0;
    ASSERT_TRUE(device->Read(reply, 6, received));
    ASSERT_EQ(received, 6u);
  }
  const std::string text = trace.Contents();
  const auto sent = LinesWith(text, " >> ");
  const auto got = LinesWith(text, " << ");
  ASSERT_EQ(sent.size(), 1u) << text;
  ASSERT_EQ(got.size(), 1u) << text;
  // CR has a short escape, NUL and 0xFF appear as two hex digits, and the backslash is doubled so
  // that it cannot be taken for the start of an escape.
  EXPECT_NE(sent[0].find(R"("#RE?\r\x00\xFF\\"  23 52 45 3F 0D 00 FF 5C)"), std::string::npos) << sent[0];
  EXPECT_NE(got[0].find(R"("RE=0\r\n"  52 45 3D 30 0D 0A)"), std::string::npos) << got[0];
  EXPECT_NE(sent[0].find(pty.slave_path()), std::string::npos) << "the line names the device";
}

// Drops what it is sent and never offers a reply, so the trace holds sent bytes only.
class SilentPeer final : public platform::LoopPeer {
 public:
  void Receive(const std::uint8_t*, std::size_t) override {}
  void Collect(std::vector<std::uint8_t>&) override {}
  std::optional<std::uint64_t> NextArrival() override { return std::nullopt; }
};

TEST(SerialTrace, CoversLoopDevicesAndAppendsInLinesOfBoundedLength) {
  TempFile trace("trace");
  { std::ofstream(trace.path()) << "earlier run\n"; }
  ScopedEnv env("FCI_TRACE", trace.path().c_str());
  platform::AttachLoopPeer("COM5", std::make_shared<SilentPeer>());
  {
    auto port = platform::OpenSerialPort("COM5");
    ASSERT_NE(port, nullptr);
    std::string data;
    for (int i = 0; i < 40; ++i) data += static_cast<char>('A' + i % 26);
    std::uint32_t written = 0;
    ASSERT_TRUE(port->Write(data.data(), 40, written));
  }
  // The peer is attached by port name, not owned by a local object, so COM5 would otherwise stay
  // attached for later tests.
  platform::DetachAllLoopPeers();

  const std::string text = trace.Contents();
  EXPECT_EQ(text.rfind("earlier run\n", 0), 0u) << "the trace is appended to";
  const auto sent = LinesWith(text, "COM5 >> ");
  // Forty bytes are split into 32 and 8: index 32 gives 32 % 26 = 6, so the second line starts at
  // G.
  ASSERT_EQ(sent.size(), 2u) << text;
  EXPECT_NE(sent[0].find("\"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF\"  41 42"), std::string::npos) << sent[0];
  EXPECT_NE(sent[1].find("\"GHIJKLMN\"  47 48 49 4A 4B 4C 4D 4E"), std::string::npos) << sent[1];
}

// Sees what a host's observer sees.
class Recorder final : public platform::SerialObserver {
 public:
  void Sent(const std::uint8_t* bytes, std::uint32_t count) override { sent.append(bytes, bytes + count); }
  void Received(const std::uint8_t* bytes, std::uint32_t count) override { received.append(bytes, bytes + count); }
  std::string sent, received;
};

TEST(SerialTrace, AReplyReadByteByByteIsOneLineAndTheObserverSeesEveryByte) {
  TempFile trace("trace");
  // This folder does not exist, so lines found in the temporary file can only be there through the
  // explicit setting below.
  ScopedEnv env("FCI_TRACE", "/no-such-folder/ignored.txt");
  platform::SetSerialTraceFile(trace.path());  // wins over the variable
  EXPECT_EQ(platform::SerialTraceFile(), trace.path());
  Recorder recorder;
  platform::SetSerialObserver(&recorder);
  serial_test::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  {
    auto device = platform::OpenSerialDevicePath(pty.slave_path());
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->SetTimeouts({100, 10, 2000, 0, 0}));
    std::uint32_t written = 0;
    ASSERT_TRUE(device->Write("#RI?\r", 5, written));
    pty.Send("RI=HVC740,V3.00\r\nSN=7");
    // The first line is 17 bytes with its CR LF and "SN=7" adds 4, which makes 21 reads of one
    // byte.
    for (int i = 0; i < 21; ++i) {  // the reply line and the start of the next one
      char byte = 0;
      std::uint32_t received = 0;
      ASSERT_TRUE(device->Read(&byte, 1, received));
      ASSERT_EQ(received, 1u);
    }
  }
  // The recorder is a local object, so the observer has to be unset before the test returns and
  // destroys it.
  platform::SetSerialObserver(nullptr);
  platform::SetSerialTraceFile("");

  const auto got = LinesWith(trace.Contents(), " << ");
  // The newline ends the first trace line, so 21 separate reads give two lines and not 21.
  ASSERT_EQ(got.size(), 2u) << trace.Contents();
  EXPECT_NE(got[0].find(R"("RI=HVC740,V3.00\r\n")"), std::string::npos) << got[0];
  EXPECT_NE(got[1].find(R"("SN=7"  53 4E 3D 37)"), std::string::npos) << "held bytes are written at the close";
  EXPECT_EQ(recorder.sent, "#RI?\r");
  EXPECT_EQ(recorder.received, "RI=HVC740,V3.00\r\nSN=7");
}

TEST(SerialTrace, UnwritableTraceDoesNotStopThePort) {
  ScopedEnv env("FCI_TRACE", "/no-such-folder/trace.txt");
  serial_test::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  auto device = platform::OpenSerialDevicePath(pty.slave_path());
  ASSERT_NE(device, nullptr);
  std::uint32_t written = 0;
  ASSERT_TRUE(device->Write("ok", 2, written));
  // Read from the far end, which proves that the bytes reached the line and not merely that Write
  // reported success.
  EXPECT_EQ(pty.Receive(2), "ok");
}

}  // namespace
