/*
 * Checks which ports TermiosSerialBackend lists under the two environment variables, and that
 * open() throws for a path that is missing or no terminal.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "sensors/termios_serial_backend.h"

namespace {

// The environment is the process's own: this suite alone touches it.
class PortList : public ::testing::Test {
 protected:
  void TearDown() override {
    ::unsetenv("ZAMREL_EXTRA_PORTS");
    ::setenv("ZAMREL_SYSTEM_PORTS", "0", 1);
  }
};

TEST_F(PortList, ExtraPortsFollowInOrderAndSystemPortsCanBeLeftOut) {
  ::setenv("ZAMREL_SYSTEM_PORTS", "0", 1);
  ::setenv("ZAMREL_EXTRA_PORTS", "/dev/pts/90::/dev/pts/91:", 1);
  TermiosSerialBackend backend;
  EXPECT_EQ(backend.list_ports(), (std::vector<std::string>{"/dev/pts/90", "/dev/pts/91"}));

  ::unsetenv("ZAMREL_SYSTEM_PORTS");
  // The system's ports differ between machines, so the expectation is built at run time.
  std::vector<std::string> expected = list_system_ports();
  expected.push_back("/dev/pts/90");
  expected.push_back("/dev/pts/91");
  EXPECT_EQ(backend.list_ports(), expected);
}

TEST_F(PortList, OpeningSomethingThatIsNotATerminalFails) {
  TermiosSerialBackend backend;
  EXPECT_THROW(backend.open("/dev/null"), SerialError);
  EXPECT_THROW(backend.open("/nonexistent/port"), SerialError);
}

}  // namespace
