#include "common/forms/cash_drawer.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/state/shared_state.h"
#include "common/values/basic_error.h"

namespace qvm {

SerialPortCalls system_serial_port_calls() {
  SerialPortCalls calls;
  calls.open = [](const char* path, int flags) { return ::open(path, flags); };
  calls.modem_lines = [](int fd, unsigned long request, int* lines) {
    return ::ioctl(fd, request, lines);
  };
  calls.close = [](int fd) { return ::close(fd); };
  calls.hold = [] {
    // About the time the original's open and close of the port took; long
    // enough for a drawer's solenoid.
    const timespec pulse{0, 50 * 1000 * 1000};
    nanosleep(&pulse, nullptr);
  };
  return calls;
}

SerialPortCalls& serial_port_calls() {
  static SerialPortCalls calls = system_serial_port_calls();
  return calls;
}

namespace {

// Opening the port raises the data-terminal-ready line, closing drops it. On
// this system an open raises request-to-send as well, which the drawer port
// never did, so it is dropped first.
void pulse_drawer(const std::string& device) {
  SerialPortCalls& sys = serial_port_calls();
  const int fd = sys.open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) throw_errno(errno, IoContext::serial, {}, device);
  int rts = TIOCM_RTS;
  int dtr = TIOCM_DTR;
  bool ok = sys.modem_lines(fd, TIOCMBIC, &rts) == 0 && sys.modem_lines(fd, TIOCMBIS, &dtr) == 0;
  if (ok) {
    sys.hold();
    ok = sys.modem_lines(fd, TIOCMBIC, &dtr) == 0;
  }
  const int err = errno;
  sys.close(fd);
  if (!ok) throw_errno(err, IoContext::serial, {}, device);
}

}  // namespace

void open_cash_drawer(Session& session) {
  if (session.state.cash_drawer != "ON") {
    short_beep(session);
    return;
  }
  session.console.sound(SoundEvent::drawer_tune);
  const std::string& device = session.state.platform.cash_drawer_device;
  pulse_drawer(device.empty() ? std::string(default_cash_drawer_device) : device);
}

}  // namespace qvm
