/*
 * Tests the search for parallel ports and the output that writes to them, without needing real
 * hardware. A temporary folder laid out like the driver's directory feeds find_parallel_ports, and
 * an empty plain file takes the place of a device for PpdevOutput. The write tests tell two
 * failures apart: an address with no port, which is reported differently for auto and for ppdev,
 * and a port that cannot be claimed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/leds/led_output.hpp"
#include "platform/leds/parport_discovery.hpp"
#include "platform/leds/ppdev_output.hpp"

namespace pelimora::leds {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;

class ParportDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("parport-test-" + std::to_string(::getpid()));
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Writes the text unchanged, so a test can also supply content that is not a number.
  void add(const std::string& name, const std::string& base_addr) {
    fs::create_directories(root_ / name);
    std::ofstream(root_ / name / "base-addr") << base_addr;
  }

  fs::path root_;
};

TEST_F(ParportDirectory, FindsEachPortByItsDecimalBaseAddress) {
  add("parport0", "888\t1912\n");
  // The first number is the address and becomes the key: "888\t1912" gives 888, and what follows
  // the tab does not appear in the result.
  add("parport1", "956\t-1\n");
  add("parport12", "632\t-1\n");
  add("default", "1\n");     // the driver's settings, not a port
  add("parportx", "900\n");  // not a port number
  add("parport3", "not a number");
  fs::create_directories(root_ / "parport4");  // no base-addr
  // ElementsAre also checks the order: the ports were added as 888, 956, 632 and must come back
  // sorted by address.
  EXPECT_THAT(find_parallel_ports(root_.string(), "/dev"),
              ElementsAre(Pair(632, "/dev/parport12"), Pair(888, "/dev/parport0"),
                          Pair(956, "/dev/parport1")));
}

TEST_F(ParportDirectory, NoDriverMeansNoPort) {
  EXPECT_TRUE(find_parallel_ports((root_ / "absent").string(), "/dev").empty());
}

// A file that is no parallel-port device stands in for a port: opening works, claiming does not.
TEST_F(ParportDirectory, PortWithoutDeviceOrWithAFailingClaimStopsTheWriteOnly) {
  const std::string not_a_port = (root_ / "plain-file").string();
  std::ofstream(not_a_port) << "";
  std::map<std::uint16_t, PpdevPort> ports;
  ports.emplace(888, PpdevPort(not_a_port));
  // One address has a port and the other only a reason for having none. The final true selects
  // auto's behaviour, seen in the "auto: " prefix below.
  PpdevOutput output(std::move(ports), {{956, "no parallel port at 956"}}, true);
  EXPECT_EQ(output.description(), "auto: ppdev " + not_a_port + " at 888, no parallel port at 956");
  // For auto, an address without a port is its choice of the board, not a failure.
  try {
    output.write(956, 5);
    ADD_FAILURE() << "wrote to a missing port";
  } catch (const NoDeviceAtPort& error) {
    EXPECT_STREQ(error.what(), "no parallel port at 956");
  }
  try {
    // Written after the failed write to 956, which shows that a missing port does not put the
    // other one out of use.
    output.write(888, 5);
    ADD_FAILURE() << "wrote to a port it could not claim";
  } catch (const DeviceError& error) {
    EXPECT_THAT(error.what(), HasSubstr("is not a parallel-port device"));
  }
}

TEST(PpdevOutput, AnAddressWithoutAPortIsAFailureWhenPpdevWasAskedFor) {
  PpdevOutput output({}, {}, false);
  EXPECT_EQ(output.description(), "ppdev");
  try {
    output.write(888, 5);
    ADD_FAILURE() << "wrote to a missing port";
  } catch (const NoDeviceAtPort&) {
    // Handlers are tried in order, so the more specific type stands first: behind the DeviceError
    // handler, a type derived from it would never be noticed.
    ADD_FAILURE() << "taken for auto's choice of the board";
  } catch (const DeviceError& error) {
    EXPECT_STREQ(error.what(), "no parallel port at 888");
  }
}

}  // namespace
}  // namespace pelimora::leds
