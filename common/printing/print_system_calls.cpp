#include "common/printing/printing.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

extern char** environ;

namespace qvm {

int PrintSystemCalls::open(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}

ssize_t PrintSystemCalls::write(int fd, const void* data, std::size_t size) {
  return ::write(fd, data, size);
}

int PrintSystemCalls::close(int fd) { return ::close(fd); }

int PrintSystemCalls::make_directory(const char* path, mode_t mode) { return ::mkdir(path, mode); }

int PrintSystemCalls::make_pipe(int fds[2]) {
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  // Only our end may be non-blocking: the reading end becomes the command's
  // standard input, which must behave like any other.
  const int flags = ::fcntl(fds[1], F_GETFL);
  if (flags < 0 || ::fcntl(fds[1], F_SETFL, flags | O_NONBLOCK) != 0) {
    const int err = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    errno = err;
    return -1;
  }
  return 0;
}

int PrintSystemCalls::spawn_shell(const std::string& command, int stdin_fd, pid_t* pid,
                                  int stderr_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_adddup2(&actions, stdin_fd, 0);
  // The command's messages ("request id is ...") would land on the terminal
  // over the program's screen; its exit status is what we judge it by, and
  // its error messages, kept where the caller says, what we tell.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (stderr_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, stderr_fd, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  // The printer ignores SIGPIPE; the command gets the ordinary behaviour.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t no_mask;
  sigemptyset(&no_mask);
  posix_spawnattr_setsigmask(&attributes, &no_mask);
  // A process group of its own, so that ending the job ends the whole
  // pipeline the shell started, not only the shell.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  std::string shell = "/bin/sh";
  std::string dash_c = "-c";
  std::string text = command;
  char* argv[] = {shell.data(), dash_c.data(), text.data(), nullptr};
  const int result = posix_spawn(pid, "/bin/sh", &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return result;
}

pid_t PrintSystemCalls::wait_child(pid_t pid, int* status, int options) {
  return ::waitpid(pid, status, options);
}

int PrintSystemCalls::poll_writable(int fd, int timeout_ms) {
  pollfd entry{fd, POLLOUT, 0};
  return ::poll(&entry, 1, timeout_ms);
}

int PrintSystemCalls::unread_bytes(int fd, int* count) { return ::ioctl(fd, FIONREAD, count); }

std::time_t PrintSystemCalls::now() { return std::time(nullptr); }

long long PrintSystemCalls::monotonic_ms() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

int PrintSystemCalls::file_status(int fd, struct stat* status) { return ::fstat(fd, status); }

int PrintSystemCalls::truncate_file(int fd, off_t length) { return ::ftruncate(fd, length); }

int PrintSystemCalls::link_file(const char* from, const char* to) { return ::link(from, to); }

int PrintSystemCalls::remove_file(const char* path) { return ::unlink(path); }

int PrintSystemCalls::rename_file(const char* from, const char* to) { return ::rename(from, to); }

int PrintSystemCalls::signal_group(pid_t group, int signal_number) {
  return ::kill(-group, signal_number);
}

PrintSystemCalls& system_print_calls() {
  static PrintSystemCalls calls;
  return calls;
}

}  // namespace qvm
