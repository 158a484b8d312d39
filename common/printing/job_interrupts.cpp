#include "common/printing/job_sink_parts.h"

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>

namespace qvm::detail {

// SIGTERM, SIGHUP and SIGINT end the program wherever it is. While a job is
// open its sink keeps a slot here with what a signal must undo, in plain
// values an async-signal-safe handler can use: the temporary file of a
// folder job (removed), the descriptor and former length of a file job (cut
// back), the process group of a command job (SIGTERM, SIGKILL after the
// grace period). A job kept as the record of a change (InterruptGuard::keep)
// is not undone: its temporary file gets the name of an incomplete report,
// the file is not cut back, a command's kept file and a command reading it
// are left as they are, and a line on standard error says where it is. The
// handler then passes the signal on to the handler that was there before
// (the terminal's, which gives the terminal back) or to the default action.

struct InterruptSlot {
  volatile sig_atomic_t armed = 0;
  volatile sig_atomic_t kept = 0;
  char temp_path[4096] = {};
  char keep_path[4096] = {};  // the temporary file's name when kept; empty: left as it is
  char keep_note[4096] = {};  // written to standard error when kept
  int truncate_fd = -1;
  off_t truncate_length = 0;
  pid_t process_group = -1;
};

namespace {

constexpr std::size_t interrupt_slot_count = 8;
InterruptSlot interrupt_slots[interrupt_slot_count];
struct sigaction previous_actions[3];
bool interrupt_handlers_installed = false;

void end_process_group_now(pid_t group, pid_t pid) {
  ::kill(-group, SIGTERM);
  // Bounded wait in small steps; waitpid with WNOHANG and nanosleep are
  // async-signal-safe.
  for (int waited = 0; waited < command_grace_ms; waited += 20) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return;
    const timespec step{0, 20 * 1000 * 1000};
    ::nanosleep(&step, nullptr);
  }
  ::kill(-group, SIGKILL);
}

extern "C" void undo_jobs_on_signal(int signal_number) {
  for (InterruptSlot& slot : interrupt_slots) {
    if (!slot.armed) continue;
    slot.armed = 0;
    if (slot.kept) {
      if (slot.temp_path[0] != '\0' && slot.keep_path[0] != '\0') {
        ::rename(slot.temp_path, slot.keep_path);
      }
      (void)!::write(STDERR_FILENO, slot.keep_note, std::strlen(slot.keep_note));
      continue;
    }
    if (slot.temp_path[0] != '\0') ::unlink(slot.temp_path);
    if (slot.truncate_fd >= 0) (void)!::ftruncate(slot.truncate_fd, slot.truncate_length);
    if (slot.process_group > 0) end_process_group_now(slot.process_group, slot.process_group);
  }
  for (std::size_t i = 0; i < std::size(interrupting_signals); ++i) {
    if (interrupting_signals[i] == signal_number) {
      ::sigaction(signal_number, &previous_actions[i], nullptr);
    }
  }
  // Blocked while this handler runs: delivered to the previous handler (or
  // the default action) as soon as it returns.
  ::raise(signal_number);
}

void install_interrupt_handlers() {
  if (interrupt_handlers_installed) return;
  interrupt_handlers_installed = true;
  for (std::size_t i = 0; i < std::size(interrupting_signals); ++i) {
    struct sigaction current {};
    ::sigaction(interrupting_signals[i], nullptr, &current);
    // A signal the caller chose to ignore (nohup) stays ignored.
    if (current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = undo_jobs_on_signal;
    sigemptyset(&action.sa_mask);
    for (int other : interrupting_signals) sigaddset(&action.sa_mask, other);
    ::sigaction(interrupting_signals[i], &action, &previous_actions[i]);
  }
}

}  // namespace

InterruptGuard::InterruptGuard() {
  for (InterruptSlot& s : interrupt_slots) {
    if (!s.armed) {
      slot_ = &s;
      break;
    }
  }
}

InterruptGuard::~InterruptGuard() { disarm(); }

void InterruptGuard::arm_temp_file(const std::string& path) {
  if (!slot_ || path.size() >= sizeof slot_->temp_path) return;
  reset();
  std::memcpy(slot_->temp_path, path.c_str(), path.size() + 1);
  arm();
}

void InterruptGuard::arm_cut_back(int fd, off_t length) {
  if (!slot_) return;
  reset();
  slot_->truncate_fd = fd;
  slot_->truncate_length = length;
  arm();
}

void InterruptGuard::arm_process_group(pid_t group) {
  if (!slot_) return;
  reset();
  slot_->process_group = group;
  arm();
}

void InterruptGuard::keep(const std::string& keep_path, const std::string& note) {
  if (!slot_) return;
  slot_->armed = 0;
  // A name too long for the slot leaves the file under its temporary name,
  // still kept; a note too long is cut.
  if (keep_path.size() < sizeof slot_->keep_path) {
    std::memcpy(slot_->keep_path, keep_path.c_str(), keep_path.size() + 1);
  } else {
    slot_->keep_path[0] = '\0';
  }
  const std::size_t note_size = std::min(note.size(), sizeof slot_->keep_note - 2);
  std::memcpy(slot_->keep_note, note.data(), note_size);
  slot_->keep_note[note_size] = '\n';
  slot_->keep_note[note_size + 1] = '\0';
  slot_->kept = 1;
  arm();
}

void InterruptGuard::disarm() noexcept {
  if (slot_) slot_->armed = 0;
}

void InterruptGuard::reset() {
  slot_->armed = 0;
  slot_->kept = 0;
  slot_->keep_path[0] = '\0';
  slot_->keep_note[0] = '\0';
  slot_->temp_path[0] = '\0';
  slot_->truncate_fd = -1;
  slot_->process_group = -1;
}

void InterruptGuard::arm() {
  install_interrupt_handlers();
  slot_->armed = 1;
}

}  // namespace qvm::detail
