// A session on a headless console for tests of the library's screens (the
// error screen, the DOS-function screen), and what leaving such a screen did.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>

#include "common/screen/headless_console.h"
#include "common/screen/screen_dump.h"
#include "common/screen/session.h"
#include "common/state/shared_state.h"
#include "common/values/basic_error.h"
#include "tests/support/test_traits.h"

namespace qvm::test_support {

// The session of a MOVLIST-like program on a headless console typing `script`.
struct ScreenRun {
  explicit ScreenRun(std::string_view script) : console(script) {
    init_shared_state(state, DisplayKind::colour80);
    session.today_text = "12-22-2026";
  }
  std::string row(int r) const { return screen_row(session.screen.video(), r); }
  int attr(int r, int c) const { return session.screen.video().attr_at(r, c); }
  long count(SoundEvent e) const {
    return std::count(console.sounds().begin(), console.sounds().end(), e);
  }

  SharedState state;
  HeadlessConsole console;
  Session session{state, test_traits::movlist(), console, "MOVLIST.EXE"};
};

inline std::string padded(std::string_view text) {
  std::string row(text);
  row.resize(80, ' ');
  return row;
}

// What leaving the error screen did.
inline std::string outcome_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const RestartProgram&) {
    return "restart";
  } catch (const ExitToSystem&) {
    return "exit";
  } catch (const StartProgram& start) {
    return "start " + start.target;
  } catch (const KeyScriptEnded&) {
    return "waiting";
  } catch (const BasicError& e) {
    return "error " + std::to_string(e.code());
  }
  return "returned";
}

}  // namespace qvm::test_support
