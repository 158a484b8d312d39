/*
 * Shows the report menu in an endless loop and runs the two editors, which change FRANCH.DTA
 * through one shared save path. The form fields point straight into run.store or run.corporate, so
 * typing changes those copies, while run.info changes only when a save has succeeded. Whichever
 * way an editor ends, its copies are filled again from run.info. The menu itself is left only by
 * an exception: StartProgram for another program, or an error on its way to the error screen.
 */
#include "frprint/franchise_menu.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "common/forms/dos_function.h"
#include "common/forms/field_editor.h"
#include "common/forms/form.h"
#include "common/runtime/error_screen.h"
#include "common/screen/screen.h"
#include "common/screen/session.h"
#include "common/state/shared_state.h"
#include "common/values/basic_error.h"
#include "frprint/frprint_places.h"
#include "frprint/monthly_screens.h"

namespace qvm {
namespace {

// The editors keep these out of FRANCH.DTA: the store's other programs read
// the file as comma-separated values, where a comma or a double quote would
// not come back whole.
constexpr std::string_view franchise_refused_characters = ",\"";

constexpr int menu_escape_action = 13;

void draw_menu(Session& session) {
  session.screen_title = "PRINT FRANCHISE REPORTS MENU";
  session.title_style = 2;
  draw_screen_frame(session);
  Screen& screen = session.screen;
  screen.locate(3, 1);
  screen.color_pair(pair::message);
  const std::vector<std::string> lines{
      "    1 - Print Monthly Sales Report", "    2 - Print Weekly Sales and Cash Summary Report",
      "    3 - Edit Store Information", "    4 - Edit Corporate Office Information",
      "[Esc] - Return to Franchise Reports Menu"};
  for (std::size_t k = 0; k < lines.size(); ++k) {
    screen.print(lines[k]);
    screen.new_line();
    // A blank row follows each of the four choices but not the Esc line, so the texts stand on
    // rows 3, 5, 7, 9 and 11.
    if (k < 4) screen.new_line();
  }
}

// Draws the frame with the farewell title, then throws, so a switch case that calls this needs no
// break. The target is passed on as given; the caller decides whether it carries a path.
[[noreturn]] void leave_for(Session& session, std::string_view title, std::string target) {
  session.screen_title = std::string(title);
  session.title_style = 4;
  draw_screen_frame(session);
  throw StartProgram{std::move(target)};
}

// F1 and F2 move between fields and F10 leaves without saving. Esc is not set here: it reaches
// run_editor as the ending save_and_print.
FormKeys editor_keys() {
  FormKeys keys;
  keys.set(1, cursor_up_label, 2, FormEnding::previous)
      .set(2, cursor_down_label, 1, FormEnding::next)
      .set(10, abort_label, 12, FormEnding::leave);
  return keys;
}

void print_labels(Session& session, const std::vector<std::pair<int, std::string_view>>& labels) {
  const int attribute = session.screen.colors().attribute(pair::message);
  for (const auto& [row, label] : labels)
    print_at(session.screen.video(), 0, label, row, 1, attribute);
}

FormField franchise_text_field(int row, int col, int length, std::string* value,
                               std::string display) {
  FormField field = text_field(row, col, length, value, std::move(display));
  field.refused_characters = std::string(franchise_refused_characters);
  // FRANCH.DTA holds one value a line and ends at a Ctrl-Z.
  field.refuse_control_characters = true;
  return field;
}

FormField decimal_field(int row, int col, int length, double min, double max, std::string* value,
                        std::string display) {
  FormField field = number_field(row, col, length, min, max, value, std::move(display));
  // Only the kind differs from a whole number field; length, range and display mask stay as
  // number_field set them.
  field.kind = field_kind::decimal_number;
  return field;
}

// Runs one editor page; true when it was left with Esc (save), false with
// F10.
bool run_editor(Session& session, std::string_view title,
                const std::vector<std::pair<int, std::string_view>>& labels, FormPage& page) {
  page.keys = editor_keys();
  // The lambda holds references to the page it is stored in and to the caller's labels, so the
  // page must not be copied or moved, nor drawn again once those labels are gone. It reads
  // page.keys, which is therefore set first.
  page.redraw = [&, title](Session& s) {
    draw_form_banner(s, title, page.keys, "");
    print_labels(s, labels);
    show_form_values(s, page);
  };
  page.redraw(session);
  // Any ending other than leave or save goes back into the same form with the values typed so far.
  for (;;) {
    const FormExit exit = run_form(session, page);
    if (exit.ending == FormEnding::leave) return false;
    if (exit.ending == FormEnding::save_and_print) return true;
  }
}

// However an editor ends (Esc, F10, an error), its copy is then the file's:
// an abandoned or unsaved edit is not kept in memory for the report.
struct EditorCopiesReset {
  FrprintRun& run;
  // Runs on a normal return and while an error unwinds alike. After a save run.info already holds
  // the new lines, so the copies keep them; after F10 or a failed save it holds the old ones,
  // which undoes the typing.
  ~EditorCopiesReset() { take_editor_copies(run); }
};

// Writes the five edited lines from `first` on to FRANCH.DTA. The block in
// memory takes them only once the file holds them, so a failed save leaves
// memory as the file is.
void save_edit(Session& session, FrprintRun& run, int first, FranchisePart part,
               const std::array<std::string, 5>& edited) {
  // From here a failure is reported as place 230 instead of the editor's own 210 or 220.
  ProgramStep save(session, frprint_place::save_franchise);
  FranchiseInfo info = run.info;
  for (int k = 0; k < 5; ++k) info.line(first + k) = edited[static_cast<std::size_t>(k)];
  // The result is taken whole, since it may also bring in lines that other stations changed in the
  // meantime.
  run.info = save_franchise(session, info, part);
}

}  // namespace

void store_information_editor(Session& session, FrprintRun& run) {
  ProgramStep step(session, frprint_place::store_editor);
  // Must be in place before any editing and outlive save_edit, which still reads run.store.
  const EditorCopiesReset reset{run};
  FormPage page;
  page.fields = {
      number_field(6, 31, 4, 1, 9999, &run.store[0], " ####"),
      franchise_text_field(8, 31, 15, &run.store[1], " \\             \\"),
      franchise_text_field(10, 31, 15, &run.store[2], " \\             \\"),
      decimal_field(12, 31, 5, 0, 15, &run.store[3], " ##.##"),
      decimal_field(14, 31, 5, 0, 15, &run.store[4], " ##.##"),
  };
  const std::vector<std::pair<int, std::string_view>> labels{
      {6, "                 STORE NUMBER:"},  {8, "                         CITY:"},
      {10, "                        STATE:"}, {12, "              ROYALTY PERCENT:"},
      {14, "          ADVERTISING PERCENT:"},
  };
  if (run_editor(session, "EDIT STORE INFORMATION", labels, page))
    save_edit(session, run, 1, FranchisePart::store, run.store);
}

void corporate_information_editor(Session& session, FrprintRun& run) {
  ProgramStep step(session, frprint_place::corporate_editor);
  const EditorCopiesReset reset{run};
  FormPage page;
  page.fields = {
      franchise_text_field(6, 20, 20, &run.corporate[0], " \\                  \\"),
      franchise_text_field(8, 20, 30, &run.corporate[1], " \\                            \\"),
      franchise_text_field(10, 20, 15, &run.corporate[2], " \\             \\"),
      franchise_text_field(12, 20, 15, &run.corporate[3], " \\             \\"),
      number_field(14, 20, 5, 0, 99999, &run.corporate[4], " #####"),
  };
  const std::vector<std::pair<int, std::string_view>> labels{
      {6, "              NAME:"},  {8, "           ADDRESS:"},  {10, "              CITY:"},
      {12, "             STATE:"}, {14, "          ZIP CODE:"},
  };
  if (!run_editor(session, "EDIT CORPORATE OFFICE INFORMATION", labels, page)) return;
  save_edit(session, run, 8, FranchisePart::corporate, run.corporate);
  // Built from run.info after the save, so the report line shows what the file holds; F10 or a
  // failed save never gets here and leaves the old line.
  run.send_to = send_to_line(run.info);
}

void franchise_menu(Session& session, FrprintRun& run) {
  ProgramStep step(session, frprint_place::menu);
  FieldParams choice;
  choice.field_type = field_kind::menu_choice;
  choice.max = 4;
  choice.min = 0;
  choice.escape_action = menu_escape_action;
  for (;;) {
    // Every return from a report or an editor comes back here, as their pages have replaced the
    // menu on the screen.
    draw_menu(session);
    // F1 and F2 are not live here; no captions are drawn.
    session.state.fkey_actions[1] = 0;
    session.state.fkey_actions[2] = 0;
    int selected = 0;
    while (selected == 0) {
      const EditResult result = edit_field(session, choice);
      switch (result.kind) {
        case EditResult::Kind::accepted:
          // The digit becomes its number, "3" giving 3. An empty entry or "0" gives 0 and keeps
          // the inner loop asking.
          selected = result.field_value.empty() ? 0 : result.field_value[0] - '0';
          break;
        case EditResult::Kind::escape:
          leave_for(session, "RETURNING TO FRANCHISE REPORTS MENU",
                    session.state.program_path + "FRMENU.EXE");
        case EditResult::Kind::function_key:
          break;
        case EditResult::Kind::dos_function:
          perform_dos_function(session);
          // The inner loop goes on without passing the draw above, so the menu has to be restored
          // here.
          draw_menu(session);
          break;
      }
    }
    switch (selected) {
      case 1:
        monthly_sales_report(session, run);
        break;
      case 2:
        // Throws like the Esc case, so control does not run on into the store editor.
        leave_for(session, "PROCEEDING TO WEEKLY REPORT", "WKSUMM.EXE");
      case 3:
        store_information_editor(session, run);
        break;
      case 4:
        corporate_information_editor(session, run);
        break;
      default:
        break;
    }
  }
}

}  // namespace qvm
