// A field editor on a headless console for the forms' tests: a session of
// a kind of program over a key script, the field it edits, and the cells
// and attributes it leaves on the screen.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/forms/field_editor.h"
#include "common/screen/headless_console.h"
#include "common/screen/screen_dump.h"
#include "common/state/shared_state.h"
#include "tests/support/test_traits.h"

namespace qvm::test_support {

struct Rig {
  explicit Rig(ProgramTraits kind = qvm::test_traits::frprint(), std::string_view script = "")
      : console(script),
        session((init_shared_state(state, DisplayKind::colour80), state), kind, console) {}

  // Edits until the field ends, or nothing when the script ran out first.
  std::optional<EditResult> edit(const FieldParams& field) {
    try {
      return edit_field(session, field);
    } catch (const KeyScriptEnded&) {
      return std::nullopt;
    }
  }

  std::string cells(int row, int col, int n) const {
    return screen_row(session.screen.video(), row)
        .substr(static_cast<std::size_t>(col - 1), static_cast<std::size_t>(n));
  }
  // The attributes of n cells as one number each.
  std::vector<int> attrs(int row, int col, int n) const {
    std::vector<int> out;
    for (int c = col; c < col + n; ++c) out.push_back(session.screen.video().attr_at(row, c));
    return out;
  }

  SharedState state;
  HeadlessConsole console;
  Session session;
};

// A field of `type` and `length` at row 5, column 10, with its range.
inline FieldParams field(int type, int length, double max = 0, double min = 0) {
  FieldParams f;
  f.field_type = type;
  f.row = 5;
  f.col = 10;
  f.length = length;
  f.max = max;
  f.min = min;
  return f;
}

}  // namespace qvm::test_support
