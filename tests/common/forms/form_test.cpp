#include "common/forms/form.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/screen/headless_console.h"
#include "common/screen/screen_dump.h"
#include "common/state/shared_state.h"
#include "tests/support/test_traits.h"

namespace qvm {
namespace {

// A page of three fields on row 5: a whole number 1..500 (typed-value
// minimum 10), a Y/N flag and a text of 8; values shown at column 30.
struct Rig {
  explicit Rig(std::string_view script, ProgramTraits traits = test_traits::merlist())
      : console(script),
        session((init_shared_state(state, DisplayKind::colour80), state), traits, console) {
    page.keys.set(1, cursor_up_label, 2, FormEnding::previous)
        .set(2, cursor_down_label, 1, FormEnding::next)
        .set(3, page_left_label, 2, FormEnding::page_left)
        .set(4, page_right_label, 2, FormEnding::page_right)
        .set(5, "LIST", 7, FormEnding::destination, 42)
        .set(10, abort_label, 12, FormEnding::leave);
    FormField number = number_field(5, 10, 3, 10, 500, &values[0], " ###");
    number.display_col = 30;
    FormField flag = yes_no_field(6, 10, &values[1]);
    flag.display_col = 30;
    FormField text = text_field(7, 10, 8, &values[2], " \\      \\");
    text.display_col = 30;
    page.fields = {number, flag, text};
    apply_form_keys(session, page.keys);
  }

  // Runs the page; nothing when the script ran out first.
  std::optional<FormExit> run(std::size_t first = 0) {
    try {
      return run_form(session, page, first);
    } catch (const KeyScriptEnded&) {
      return std::nullopt;
    }
  }
  std::string cells(int row, int col, int n) const {
    return screen_row(session.screen.video(), row)
        .substr(static_cast<std::size_t>(col - 1), static_cast<std::size_t>(n));
  }

  std::vector<std::string> values{"20", "Y", "ABC"};
  SharedState state;
  HeadlessConsole console;
  Session session;
  FormPage page;
};

TEST(RunForm, EnterStoresTypedValuesAndKeysLeadWhereTheTableSays) {
  struct Case {
    const char* script;
    std::optional<FormEnding> ending;  // nothing: the script ran out on a field
    std::size_t field;                 // where the page was left
    std::vector<std::string> values;
  };
  const Case cases[] = {
      {"123{Enter}n{Enter}{Esc}", FormEnding::save_and_print, 2, {"123", "N", "ABC"}},
      // Enter on nothing keeps the value; after the last field the first.
      {"{Enter}{Enter}{Enter}7{F3}", FormEnding::page_left, 0, {"20", "Y", "ABC"}},
      {"{F2}{F2}XY{Enter}{F4}", FormEnding::page_right, 0, {"20", "Y", "XY"}},
      // F1 discards the typing and goes back, from the first to the last.
      {"99{F1}{F10}", FormEnding::leave, 2, {"20", "Y", "ABC"}},
      {"{F1}{F1}{F5}", FormEnding::destination, 1, {"20", "Y", "ABC"}},
  };
  for (const Case& c : cases) {
    Rig rig(c.script);
    const std::optional<FormExit> exit = rig.run();
    ASSERT_TRUE(exit.has_value()) << c.script;
    EXPECT_EQ(exit->ending, *c.ending) << c.script;
    EXPECT_EQ(exit->field, c.field) << c.script;
    if (exit->ending == FormEnding::destination) {
      EXPECT_EQ(exit->destination, 42);
    }
    EXPECT_EQ(rig.values, c.values) << c.script;
  }
}

TEST(RunForm, StoredValuesAreShownInTheirDisplayForm) {
  // 7 is below the minimum: refused; the Enter that ends the warning keeps 20.
  Rig rig("7{Enter}{Enter}{Enter}LONGTEXT{Enter}{Esc}");
  ASSERT_TRUE(rig.run());
  EXPECT_EQ(rig.cells(5, 30, 4), "  20");
  EXPECT_EQ(rig.cells(7, 30, 9), " LONGTEXT");
}

TEST(RunForm, TypedNumberBelowTheMinimumWarnsAndTheWarningKeyStartsTheNextEdit) {
  // "5" is refused with TOO SMALL!; the "4" that ends the warning is the
  // first key of the field edited again (were it lost, "2" would be refused
  // in turn).
  Rig rig("5{Enter}42{Enter}{Esc}");
  const std::optional<FormExit> exit = rig.run();
  ASSERT_TRUE(exit);
  EXPECT_EQ(rig.values[0], "42");
  EXPECT_EQ(exit->field, 1u);
}

TEST(RunForm, EditorMinimumRefusesEnterOnNothing) {
  Rig rig("{Enter}{Wait-800}{Esc}");
  rig.page.fields[0].minimum = MinimumCheck::editor;
  const std::optional<FormExit> exit = rig.run();
  ASSERT_TRUE(exit);
  // Still on the number field: Enter on nothing was refused.
  EXPECT_EQ(exit->field, 0u);
  EXPECT_EQ(exit->ending, FormEnding::save_and_print);
}

TEST(RunForm, StoreHookRefusesOrEndsThePage) {
  {
    Rig rig("N{Enter}Y{Enter}{Esc}");
    rig.page.fields[1].store = [&](Session&, const std::string& typed) {
      if (typed == "N") return FormStore::again;
      rig.values[1] = typed;
      return FormStore::next;
    };
    const std::optional<FormExit> exit = rig.run(1);
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->field, 2u);  // "N" refused, "Y" taken
  }
  {
    Rig rig("N{Enter}");
    rig.page.fields[1].store = [](Session&, const std::string&) { return FormStore::done; };
    const std::optional<FormExit> exit = rig.run(1);
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->ending, FormEnding::next);
    EXPECT_EQ(exit->field, 1u);
  }
}

TEST(RunForm, WithoutWrapEnterOnTheLastFieldLeavesThePage) {
  struct Case {
    const char* script;
    std::size_t first;
    std::vector<std::string> values;
  };
  const Case cases[] = {
      {"{Enter}", 2, {"20", "Y", "ABC"}},  // Enter on nothing leaves too
      {"XY{Enter}", 2, {"20", "Y", "XY"}},
      {"30{Enter}{Enter}Z{Enter}", 0, {"30", "Y", "Z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Rig rig(c.script);
    rig.page.wrap = false;
    const std::optional<FormExit> exit = rig.run(c.first);
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->ending, FormEnding::next);
    EXPECT_EQ(exit->field, 2u);
    EXPECT_EQ(rig.values, c.values);
  }
}

TEST(RunForm, SkippedFieldsFollowTheDirectionOfTheMove) {
  Rig rig("{Enter}{F1}{Esc}");
  std::vector<std::size_t> entered;
  rig.page.enter_field = [&](Session&, std::size_t index, bool) {
    entered.push_back(index);
    return index != 1;
  };
  const std::optional<FormExit> exit = rig.run();
  ASSERT_TRUE(exit);
  // 0, Enter: 1 skipped forward to 2; F1: 1 skipped back to 0.
  EXPECT_EQ(entered, (std::vector<std::size_t>{0, 1, 2, 1, 0}));
  EXPECT_EQ(exit->field, 0u);
}

TEST(RunForm, KeysWithoutADestinationRestartTheFieldOrBeep) {
  // F6 is live (action 3, from the block) but leads nowhere: the field is
  // edited again with its typing discarded. F7 is dead: a beep, the typing
  // stays.
  Rig rig("99{F6}8{F7}8{Enter}{Esc}");
  rig.state.fkey_actions[6] = 3;
  rig.state.fkey_actions[7] = 0;
  ASSERT_TRUE(rig.run());
  EXPECT_EQ(rig.values[0], "88");
}

TEST(RunForm, DosFunctionScreenComesBackToARedrawnPage) {
  Rig rig("{Ctrl-D}{Esc}{Esc}");
  int redraws = 0;
  rig.page.redraw = [&](Session&) { ++redraws; };
  const std::optional<FormExit> exit = rig.run(2);
  ASSERT_TRUE(exit);
  EXPECT_EQ(redraws, 1);
  EXPECT_EQ(exit->field, 2u);
  EXPECT_EQ(exit->ending, FormEnding::save_and_print);
}

TEST(FormKeys, ApplySetsCaptionsAndActionsAndKeepsHandedOverOnes) {
  Rig rig("");
  rig.state.fkey_actions[7] = 9;  // handed over
  FormKeys keys;
  keys.set(1, cursor_up_label, 2, FormEnding::previous).set(10, abort_label, 12, FormEnding::leave);
  keys.keys[3].action = 0;
  apply_form_keys(rig.session, keys);
  EXPECT_EQ(rig.state.fkey_labels[1], "CURSOR\x18");
  EXPECT_EQ(rig.state.fkey_labels[4], "");
  EXPECT_EQ(rig.state.fkey_actions[1], 2);
  EXPECT_EQ(rig.state.fkey_actions[3], 0);
  EXPECT_EQ(rig.state.fkey_actions[7], 9);
  EXPECT_EQ(rig.state.fkey_actions[10], 12);
}

TEST(StartFormPage, DrawsTheBannerOnceThenClearsOnlyThePageWindow) {
  Rig rig("");
  bool frame_drawn = false;
  start_form_page(rig.session, frame_drawn, "A FORM", rig.page.keys, "[Esc] = SAVE & PRINT",
                  " PAGE 1 ");
  EXPECT_TRUE(frame_drawn);
  EXPECT_EQ(rig.cells(3, 1, 8), " PAGE 1 ");
  EXPECT_EQ(rig.cells(23, 1, 20), "[Esc] = SAVE & PRINT");
  EXPECT_EQ(rig.cells(25, 1, 8), "CURSOR\x18 ");
  // The labels are drawn and cleared; the banner stays for the next page.
  EXPECT_EQ(rig.state.fkey_labels[1], "");
  rig.session.screen.show_at(10, 1, pair::normal, "OLD TEXT");
  FormKeys other = rig.page.keys;
  other.keys[1].action = 5;
  start_form_page(rig.session, frame_drawn, "A FORM", other, "[Esc] = SAVE & PRINT", " PAGE 2 ");
  EXPECT_EQ(rig.cells(10, 1, 8), std::string(8, ' '));
  EXPECT_EQ(rig.cells(3, 1, 8), " PAGE 2 ");
  EXPECT_EQ(rig.cells(23, 1, 20), "[Esc] = SAVE & PRINT");
  EXPECT_EQ(rig.state.fkey_actions[1], 5);
}

}  // namespace
}  // namespace qvm
