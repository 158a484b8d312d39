// The cash drawer on a serial port: Alt-D in the field editor of the programs
// that offer it opens the drawer.
#pragma once

#include <functional>
#include <string_view>

#include "common/screen/session.h"

namespace qvm {

// With cash_drawer "ON": starts the drawer tune and pulses the data-terminal-
// ready line of the serial device state.platform.cash_drawer_device
// ("/dev/ttyS0" when empty), which kicks a drawer wired to the port; a device
// that cannot be opened or pulsed is a BasicError naming it. Otherwise a
// short beep.
void open_cash_drawer(Session& session);

inline constexpr std::string_view default_cash_drawer_device = "/dev/ttyS0";

// The system calls of the drawer pulse, so tests can watch them or make them
// fail. modem_lines is ioctl with TIOCMBIS / TIOCMBIC; hold keeps the line up
// long enough for the drawer's solenoid.
struct SerialPortCalls {
  std::function<int(const char* path, int flags)> open;
  std::function<int(int fd, unsigned long request, int* lines)> modem_lines;
  std::function<int(int fd)> close;
  std::function<void()> hold;
};
SerialPortCalls& serial_port_calls();
// The calls of the real system.
SerialPortCalls system_serial_port_calls();

}  // namespace qvm
