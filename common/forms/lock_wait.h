// The wait for a file another station holds locked (SORT.HLD, FRANCH.DTA):
// row 23 says so in the warning colour while the program waits, and Esc
// abandons the wait for the program's restart point.
#pragma once

#include <string>
#include <string_view>

namespace qvm {

struct Session;

class LockWaitNotice {
 public:
  // `message` is shown at row 23, column 1, from the first turn of waiting.
  LockWaitNotice(Session& session, std::string_view message);
  LockWaitNotice(const LockWaitNotice&) = delete;
  LockWaitNotice& operator=(const LockWaitNotice&) = delete;

  // One turn of waiting, for lock_waiting: shows the message the first
  // time, shows the screen, and throws RestartProgram when Esc was typed.
  void turn();
  // Blanks the message when it was shown (the lock is held now).
  void clear();

 private:
  Session& session_;
  std::string message_;
  bool shown_ = false;
};

}  // namespace qvm
