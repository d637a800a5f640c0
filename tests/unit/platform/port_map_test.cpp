/*
 * Checks how a port name such as COM1 becomes a device path and how a port is then opened by that
 * name. An attached loop peer comes first, then the FCI_COM<n> variable, then the registry hive,
 * then the on-board default. The environment, hive and peers are shared by the process, so the
 * fixture gives each test a fresh state and clears peers and hive afterwards.
 */
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/loop_device.h"
#include "platform/registry.h"
#include "platform/serial_device.h"
#include "pty_pair.h"

namespace {

using serial_test::ScopedEnv;

// Every case starts with an empty hive of its own and no FCI_COM<n> in the environment.
class PortMap : public ::testing::Test {
 protected:
  // hive_ is declared before registry_env_ because its path is needed to build it. Swapping the
  // two members would read the path of a file object not yet constructed.
  PortMap() : hive_("hive"), registry_env_("FCI_REGISTRY", hive_.path().c_str()) {
    for (int n = 1; n <= 9; ++n) {
      names_.push_back("FCI_COM" + std::to_string(n));
      port_env_.push_back(std::make_unique<ScopedEnv>(names_.back().c_str(), nullptr));
    }
    platform::registry::ResetHive();
  }
  ~PortMap() override {
    // A peer left attached would take over its port name in later tests.
    platform::DetachAllLoopPeers();
    platform::registry::ResetHive();
  }

  void SetHivePort(const std::string& name, const std::string& path) {
    platform::registry::Key key;
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_EQ(platform::registry::CreateKey(platform::registry::Root::LocalMachine, "SOFTWARE\\FCI\\Ports", key),
              platform::registry::Status::Ok);
    ASSERT_EQ(platform::registry::SetString(key, name, path), platform::registry::Status::Ok);
  }

  serial_test::TempFile hive_;
  ScopedEnv registry_env_;
  std::vector<std::string> names_;
  std::vector<std::unique_ptr<ScopedEnv>> port_env_;
};

TEST_F(PortMap, NamesMapToOnBoardPortsByDefault) {
  // COM<n> maps to /dev/ttyS<n-1> for 1 to 9, in upper or lower case, so com9 gives ttyS8.
  // Anything else, even a trailing colon or a leading blank, gives an empty path.
  const struct {
    const char* name;
    const char* path;
  } cases[] = {
      {"COM1", "/dev/ttyS0"}, {"com9", "/dev/ttyS8"},
      {"Com4", "/dev/ttyS3"}, {"COM0", ""},
      {"COM10", ""},          {"COM", ""},
      {"LPT1", ""},           {"", ""},
      {"COM1:", ""},          {" COM1", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::DevicePathForPort(c.name), c.path) << c.name;
}

TEST_F(PortMap, EnvironmentWinsOverHiveWhichWinsOverDefault) {
  SetHivePort("COM2", "/dev/ttyUSB0");
  SetHivePort("com3", "/dev/ttyACM1");
  // An empty path in the hive counts as no entry, so COM4 falls back to ttyS3.
  SetHivePort("COM4", "");
  ScopedEnv env3("FCI_COM3", "/dev/pts/7");
  ScopedEnv env5("FCI_COM5", "");  // set but empty: as if not set

  EXPECT_EQ(platform::DevicePathForPort("COM2"), "/dev/ttyUSB0");
  EXPECT_EQ(platform::DevicePathForPort("COM3"), "/dev/pts/7");
  EXPECT_EQ(platform::DevicePathForPort("COM4"), "/dev/ttyS3");
  EXPECT_EQ(platform::DevicePathForPort("COM5"), "/dev/ttyS4");
}

TEST_F(PortMap, OpenByNameUsesTheMappedDevice) {
  serial_test::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  // The port opens the slave end by name, while the test reads at the other end what was written.
  ScopedEnv env("FCI_COM1", pty.slave_path().c_str());
  auto port = platform::OpenSerialPort("COM1");
  ASSERT_NE(port, nullptr) << platform::DescribeOpenFailure(platform::LastOpenFailure());
  std::uint32_t written = 0;
  ASSERT_TRUE(port->Write("#RE?\r", 5, written));
  EXPECT_EQ(pty.Receive(5), "#RE?\r");
}

TEST_F(PortMap, OpenByNameFailsForUnknownNamesAndAbsentDevices) {
  // COM12 has no mapping at all, while COM6 maps to a path that does not exist. Both report
  // NoSuchDevice, and the second also names the path.
  EXPECT_EQ(platform::OpenSerialPort("COM12"), nullptr);
  EXPECT_EQ(platform::LastOpenFailure().error, platform::OpenError::NoSuchDevice);

  ScopedEnv env("FCI_COM6", "/dev/no-such-serial-device");
  EXPECT_EQ(platform::OpenSerialPort("COM6"), nullptr);
  EXPECT_EQ(platform::LastOpenFailure().error, platform::OpenError::NoSuchDevice);
  EXPECT_EQ(platform::LastOpenFailure().device_path, "/dev/no-such-serial-device");
}

// Keeps whatever is written to the port and never answers, so nothing is ever due to arrive.
class RecordingPeer final : public platform::LoopPeer {
 public:
  void Receive(const std::uint8_t* data, std::size_t count) override { received.append(data, data + count); }
  void Collect(std::vector<std::uint8_t>&) override {}
  std::optional<std::uint64_t> NextArrival() override { return std::nullopt; }
  std::string received;
};

TEST_F(PortMap, AttachedLoopDeviceWinsOverTheMapping) {
  auto peer = std::make_shared<RecordingPeer>();
  platform::AttachLoopPeer("COM2", peer);
  // The variable points to a device that does not exist, so the open can succeed only through the
  // peer. It was attached as COM2 and is opened as com2, so case does not matter here either.
  ScopedEnv env("FCI_COM2", "/dev/no-such-serial-device");
  auto port = platform::OpenSerialPort("com2");
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(platform::LastOpenFailure().error, platform::OpenError::None);
  std::uint32_t written = 0;
  ASSERT_TRUE(port->Write("KM=R", 4, written));
  EXPECT_EQ(peer->received, "KM=R");
}

}  // namespace
