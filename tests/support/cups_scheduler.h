// A private CUPS scheduler for the tests that print through a real print
// queue: cupsd with its own configuration, spool, cache, state and log
// folders in a temporary folder, listening on a free loopback port, and
// queues whose device is a file (the printer's paper, for the test to read).
// It is stopped when the object goes, and dies with the test process should
// that end first. The queues are added with lpadmin as a store would add
// them (docs/printing.md); only the device differs, and with it the
// queue's driver: CUPS writes a file device only through a filter, so each
// queue has a small pass-through driver (the gziptoany filter, which hands
// the job on as it is) where a store's raw queue has none.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace qvm::test_support {

class CupsScheduler {
 public:
  CupsScheduler() : dir_("qvm-cups") {}
  ~CupsScheduler() { stop(); }
  CupsScheduler(const CupsScheduler&) = delete;
  CupsScheduler& operator=(const CupsScheduler&) = delete;

  // Starts the scheduler; false with the reason in why_not() when it cannot.
  bool start() {
    for (const char* tool : {"/usr/sbin/cupsd", "/usr/sbin/lpadmin", "/usr/bin/lp",
                             "/usr/bin/lpstat", "/usr/lib/cups/filter/gziptoany"}) {
      if (::access(tool, X_OK) != 0) {
        why_not_ = std::string(tool) +
                   " is missing (Debian packages cups-daemon, cups-client and cups-core-drivers, "
                   "installed by scripts/setup.sh)";
        return false;
      }
    }
    // Run as root, cupsd runs the queues' filters as the user lp, which must
    // reach the spool folder inside (cupsd gives the folders themselves the
    // modes it wants).
    std::filesystem::permissions(dir_.path(), std::filesystem::perms::owner_all |
                                                  std::filesystem::perms::group_exec |
                                                  std::filesystem::perms::others_exec);
    for (const char* folder : {"conf", "spool", "cache", "state", "log", "tmp", "out"}) {
      std::filesystem::create_directories(dir_ / folder);
    }
    std::ofstream(dir_ / "conf/cups-files.conf")
        << "ServerRoot " << (dir_ / "conf").string() << "\n"
        << "RequestRoot " << (dir_ / "spool").string() << "\n"
        << "CacheDir " << (dir_ / "cache").string() << "\n"
        << "StateDir " << (dir_ / "state").string() << "\n"
        << "TempDir " << (dir_ / "tmp").string() << "\n"
        << "ErrorLog " << (dir_ / "log/error_log").string() << "\n"
        << "AccessLog " << (dir_ / "log/access_log").string() << "\n"
        << "PageLog " << (dir_ / "log/page_log").string() << "\n"
        << "Printcap " << (dir_ / "state/printcap").string() << "\n"
        << "FileDevice Yes\n";
    std::ofstream(dir_ / "pass-through.ppd") << pass_through_ppd;
    // Another process may take the port between the look and cupsd's
    // start: then the next free one.
    for (int attempt = 0; attempt < 3; ++attempt) {
      port_ = free_port();
      if (port_ == 0) {
        why_not_ = "no free loopback port";
        return false;
      }
      std::ofstream(dir_ / "conf/cupsd.conf")
          << "Listen 127.0.0.1:" << port_ << "\n"
          << "LogLevel info\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
          << "MaxJobs 0\nPreserveJobHistory Yes\n"
          << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
          << "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
      if (launch() && wait_until_running()) return true;
      stop();
    }
    return false;
  }

  const std::string& why_not() const { return why_not_; }
  // "127.0.0.1:PORT", for lp -h.
  std::string server() const { return "127.0.0.1:" + std::to_string(port_); }
  std::filesystem::path folder() const { return dir_.path(); }

  // A queue whose printed jobs land in out/NAME (each job replaces the
  // file, as CUPS writes a file device). Enabled and accepting jobs.
  std::filesystem::path add_queue(const std::string& name) {
    const std::filesystem::path device = dir_ / ("out/" + name);
    admin("lpadmin -p " + name + " -E -v file://" + device.string() + " -P " +
          (dir_ / "pass-through.ppd").string());
    return device;
  }

  // A CUPS client command against this scheduler: "lpstat -o" runs as
  // "lpstat -h 127.0.0.1:PORT -o". Its status and output (standard error
  // included).
  struct Output {
    int status = -1;
    std::string text;
  };
  Output client(const std::string& tool, const std::string& arguments) const {
    Output result;
    // (Its messages in English, whatever the user's language.)
    FILE* pipe =
        ::popen(("LC_ALL=C " + tool + " -h " + server() + " " + arguments + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.text.append(buffer, n);
    const int status = ::pclose(pipe);
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
  }
  void admin(const std::string& command) const {
    const auto space = command.find(' ');
    const Output r = client(command.substr(0, space), command.substr(space + 1));
    if (r.status != 0) ADD_FAILURE() << command << ": " << r.text;
  }

  // The scheduler's jobs of `queue` as lpstat lists them: "all",
  // "completed" or "not-completed".
  std::vector<std::string> jobs(const std::string& which, const std::string& queue) const {
    std::vector<std::string> found;
    const std::string out = client("lpstat", "-W " + which + " -o " + queue).text;
    for (std::size_t at = 0; at < out.size();) {
      const std::size_t end = out.find('\n', at);
      const std::string line = out.substr(at, end == std::string::npos ? end : end - at);
      if (line.rfind(queue + "-", 0) == 0) found.push_back(line);
      if (end == std::string::npos) break;
      at = end + 1;
    }
    return found;
  }

  // Waits until `queue` has `count` completed jobs and none waiting, for at
  // most `seconds`.
  bool wait_for_completed(const std::string& queue, std::size_t count, double seconds = 20) const {
    return wait_until(
        [&] {
          return jobs("not-completed", queue).empty() && jobs("completed", queue).size() >= count;
        },
        seconds);
  }

  static bool wait_until(const std::function<bool()>& done, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
  }

  // The end of the scheduler's error log, for messages.
  std::string log_tail() const {
    const std::string log = read_file(dir_ / "log/error_log");
    return log.size() > 3000 ? log.substr(log.size() - 3000) : log;
  }

  // A scheduler that takes nothing: stopped with SIGSTOP, and going on.
  void pause() const { ::kill(pid_, SIGSTOP); }
  void resume() const { ::kill(pid_, SIGCONT); }

  // SIGTERM, and SIGKILL when it has not ended within five seconds.
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGCONT);
    ::kill(pid_, SIGTERM);
    int status = 0;
    const bool ended = wait_until([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, 5);
    if (!ended) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }

 private:
  // The job as it comes, to the file device: raw jobs and PDF alike.
  static constexpr const char* pass_through_ppd =
      "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
      "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"PASS.PPD\"\n"
      "*Manufacturer: \"Test\"\n*Product: \"(Pass-through)\"\n*ModelName: \"Pass-through\"\n"
      "*ShortNickName: \"Pass-through\"\n*NickName: \"Pass-through\"\n"
      "*cupsFilter: \"application/vnd.cups-raw 0 gziptoany\"\n"
      "*cupsFilter: \"application/pdf 0 gziptoany\"\n"
      "*OpenUI *PageSize: PickOne\n*DefaultPageSize: Letter\n*PageSize Letter: \"\"\n"
      "*CloseUI: *PageSize\n*DefaultImageableArea: Letter\n"
      "*ImageableArea Letter: \"0 0 612 792\"\n*DefaultPaperDimension: Letter\n"
      "*PaperDimension Letter: \"612 792\"\n";

  static int free_port() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port = ntohs(address.sin_port);
    }
    ::close(s);
    return port;
  }

  bool launch() {
    const std::string conf = (dir_ / "conf/cupsd.conf").string();
    const std::string files = (dir_ / "conf/cups-files.conf").string();
    const std::string output = (dir_ / "log/cupsd.out").string();
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0) {
      why_not_ = "fork failed";
      return false;
    }
    if (pid_ == 0) {
      // The scheduler goes when the test process goes, however it ends.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != parent) ::_exit(1);
      const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      if (out >= 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
      }
      const int none = ::open("/dev/null", O_RDONLY);
      if (none >= 0) ::dup2(none, 0);
      ::execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return true;
  }

  bool wait_until_running() {
    int status = 0;
    bool gone = false;
    const bool running = wait_until(
        [&] {
          if (::waitpid(pid_, &status, WNOHANG) == pid_) gone = true;
          return gone ||
                 client("lpstat", "-r").text.find("scheduler is running") != std::string::npos;
        },
        15);
    if (gone) {
      pid_ = -1;
      why_not_ = "cupsd ended at its start: " + read_file(dir_ / "log/cupsd.out") + log_tail();
      return false;
    }
    if (!running) why_not_ = "cupsd did not answer within 15 seconds: " + log_tail();
    return running;
  }

  TempDir dir_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string why_not_;
};

// Starts `scheduler` or ends the test: where CI is set a scheduler that
// cannot start fails the test, elsewhere the test is skipped, saying why.
#define QVM_START_CUPS_OR_SKIP(scheduler)                                                       \
  if (!(scheduler).start()) {                                                                   \
    if (std::getenv("CI") != nullptr) FAIL() << "no CUPS scheduler: " << (scheduler).why_not(); \
    GTEST_SKIP() << "no CUPS scheduler: " << (scheduler).why_not();                             \
  }

}  // namespace qvm::test_support
