/*
 * Shows a waiting message on one screen row, watches for Esc while the wait lasts, and blanks the
 * message afterwards, with one flag keeping drawing and blanking in step.
 */
#include "common/forms/lock_wait.h"

#include <optional>
#include <string>
#include <string_view>

#include "common/screen/keyboard.h"
#include "common/screen/screen.h"
#include "common/screen/session.h"
#include "common/values/basic_error.h"

namespace qvm {

namespace {
constexpr int notice_row = 23;
}  // namespace

LockWaitNotice::LockWaitNotice(Session& session, std::string_view message)
    : session_(session), message_(message) {}

void LockWaitNotice::turn() {
  if (!shown_) {
    Screen& screen = session_.screen;
    screen.locate(notice_row, 1);
    screen.color_pair(pair::warning);
    screen.print(message_);
    screen.color_pair(pair::message);
    shown_ = true;
  }
  session_.keyboard.present_if_changed();
  const std::optional<Key> key = session_.keyboard.check_key();
  if (key && *key == Key::character(key::esc)) throw RestartProgram{};
}

// Writes as many blanks as the message has characters. Resetting the flag lets a later turn() show
// the message again, and a second call does nothing.
void LockWaitNotice::clear() {
  if (!shown_) return;
  session_.screen.locate(notice_row, 1);
  session_.screen.color_pair(pair::message);
  session_.screen.print(std::string(message_.size(), ' '));
  shown_ = false;
}

}  // namespace qvm
