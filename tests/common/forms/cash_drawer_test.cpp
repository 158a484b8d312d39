// The cash drawer: Alt-D in a field plays the drawer's tune and pulses the
// drawer's line on the configured serial device, when the setting is on.
#include "common/forms/cash_drawer.h"

#include <fcntl.h>
#include <sys/ioctl.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "common/values/basic_error.h"
#include "tests/common/forms/edit_rig.h"
#include "tests/support/test_traits.h"

namespace qvm {
namespace {

using test_support::field;
using test_support::Rig;
using S = SoundEvent;

// Records the drawer pulse instead of touching a port.
struct FakeSerial {
  // Keeps a copy of the process-wide table before replacing its entries; the destructor puts it
  // back. The lambdas capture this, so the object must stay where it is and outlive every pulse
  // made through them.
  FakeSerial() : saved(serial_port_calls()) {
    SerialPortCalls& calls = serial_port_calls();
    calls.open = [this](const char* path, int flags) {
      log.push_back(
          "open " + std::string(path) +
          (flags == (O_RDWR | O_NOCTTY | O_NONBLOCK) ? " rw,noctty,nonblock" : " other flags"));
      if (open_errno != 0) {
        errno = open_errno;
        return -1;
      }
      // An invented descriptor. Seeing 42 again in later log entries shows that the opened one is
      // passed on and closed.
      return 42;
    };
    calls.modem_lines = [this](int fd, unsigned long request, int* lines) {
      // Compares the whole mask, so a call naming both lines at once is logged as ? and fails the
      // comparison.
      std::string line = *lines == TIOCM_DTR ? "DTR" : *lines == TIOCM_RTS ? "RTS" : "?";
      // TIOCMBIS sets the named lines and TIOCMBIC clears them, both leaving the other modem lines
      // alone.
      log.push_back(std::string(request == TIOCMBIS   ? "raise "
                                : request == TIOCMBIC ? "drop "
                                                      : "? ") +
                    line + " on " + std::to_string(fd));
      return 0;
    };
    calls.close = [this](int fd) {
      log.push_back("close " + std::to_string(fd));
      return 0;
    };
    // Logs instead of waiting, which keeps the test quick and still fixes where the pause falls.
    calls.hold = [this] { log.push_back("hold"); };
  }
  ~FakeSerial() { serial_port_calls() = saved; }

  SerialPortCalls saved;
  std::vector<std::string> log;
  int open_errno = 0;
};

TEST(CashDrawer, AltDPlaysTheTunePulsesDtrAndKeepsEditing) {
  FakeSerial serial;
  Rig rig(test_traits::wksumm(), "a{Alt-D}b{Enter}");
  rig.state.cash_drawer = "ON";
  // Alt-D arrives between the two letters; the result ab shows that it neither adds a character
  // nor ends the field.
  EXPECT_EQ(rig.edit(field(1, 5)), EditResult::accepted("ab"));
  EXPECT_EQ(rig.console.sounds(), std::vector<SoundEvent>{S::drawer_tune});
  // The order is the point: RTS goes down before DTR rises, the hold lies between raising and
  // dropping DTR, and the port is closed last.
  EXPECT_EQ(serial.log,
            (std::vector<std::string>{"open /dev/ttyS0 rw,noctty,nonblock", "drop RTS on 42",
                                      "raise DTR on 42", "hold", "drop DTR on 42", "close 42"}));
}

TEST(CashDrawer, OnlyExactlyOnOpensIt) {
  FakeSerial serial;
  // The comparison is exact, including case. Any of these settings gives a short beep, and the
  // serial device is not even opened.
  for (const char* setting : {"on", "OFF", ""}) {
    Rig rig(test_traits::frprint());
    rig.state.cash_drawer = setting;
    open_cash_drawer(rig.session);
    EXPECT_EQ(rig.console.sounds(), std::vector<SoundEvent>{S::short_beep}) << setting;
  }
  EXPECT_TRUE(serial.log.empty());
}

TEST(CashDrawer, UsesTheConfiguredDevice) {
  FakeSerial serial;
  Rig rig(test_traits::frprint());
  rig.state.cash_drawer = "ON";
  rig.state.platform.cash_drawer_device = "/dev/ttyUSB1";
  open_cash_drawer(rig.session);
  ASSERT_FALSE(serial.log.empty());
  EXPECT_EQ(serial.log.front(), "open /dev/ttyUSB1 rw,noctty,nonblock");
}

TEST(CashDrawer, RealDevicesThatCannotPulseAreErrorsNamingThem) {
  struct Case {
    std::string device;
    int code;
  };
  const Case cases[] = {
      {"/nonexistent/ttyS9", error_code::device_unavailable},
      {"/dev/null", error_code::device_io_error},  // opens, but has no modem lines
  };
  // No FakeSerial here, so the real system calls run and supply the errors.
  for (const auto& c : cases) {
    Rig rig(test_traits::frprint(), "{Alt-D}");
    rig.state.cash_drawer = "ON";
    rig.state.platform.cash_drawer_device = c.device;
    try {
      rig.edit(field(1, 5));
      ADD_FAILURE() << c.device << " pulsed";
    } catch (const BasicError& e) {
      EXPECT_EQ(e.code(), c.code) << c.device;
      EXPECT_EQ(e.device(), c.device);
    }
    // The tune is played before the device is tried, so it sounds even when the pulse then fails.
    EXPECT_EQ(rig.console.sounds(), std::vector<SoundEvent>{S::drawer_tune});
  }
}

}  // namespace
}  // namespace qvm
