/*
 * Checks the life of the SharedState block: its initial tables, the three data file loaders, the
 * hand-over file that carries it, and the private run directory. A block is set up by
 * init_shared_state and a printer profile, filled by the loaders from data_path, and then taken
 * through write_handover and read_handover, where it must compare equal. The other half concerns
 * refusal: short or missing data files, damaged hand-overs and unsuitable file rights must raise
 * an error naming the path. The tests work in temporary folders, and the run directory tests also
 * redirect environment variables and put them back.
 */
#include "common/state/shared_state.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/values/basic_error.h"
#include "tests/support/temp_dir.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;

class SharedStateFiles : public ::testing::Test {
 protected:
  void TearDown() override {
    // Rights a test took away come back, so that the folder can go.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
  }

  // Ends in a slash because the loaders form a file name by putting data_path directly in front of
  // it.
  std::string prefix() const { return dir_.string() + "/"; }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  void make_file(const std::string& name, const std::string& bytes) const {
    test_support::write_file(path(name), bytes);
  }

  // A file of `count` values V1, V2, ... one per line, CR LF ends.
  void make_value_file(const std::string& name, int count) const {
    std::string bytes;
    for (int i = 1; i <= count; ++i) bytes += "V" + std::to_string(i) + "\r\n";
    make_file(name, bytes);
  }

  // Declared ahead of dir_, whose initialiser calls path() on it.
  test_support::TempDir temp_dir_{"qvm-shared-state"};
  const fs::path dir_ = temp_dir_.path();
};

// ---------------------------------------------------------------------------
// Initialisation

TEST(InitSharedState, ColourTableFollowsTheDisplay) {
  struct Case {
    DisplayKind display;
    const char* display_type;
    std::vector<int> attributes;  // pairs 1..9
  };
  // Only the 80-column colour display gets the colour set. The 40-column one is treated as
  // monochrome, in the table and in display_type alike.
  const std::vector<int> colour = {14, 15, 79, 207, 143, 158, 9, 15, 3};
  const std::vector<int> mono = {15, 7, 112, 240, 143, 9, 15, 15, 15};
  const Case cases[] = {
      {DisplayKind::colour80, "GRAPHICS/COLOR", colour},
      {DisplayKind::colour40, "MONOCHROME", mono},
      {DisplayKind::mono, "MONOCHROME", mono},
      {DisplayKind::none, "MONOCHROME", mono},
  };
  for (const Case& c : cases) {
    SharedState s;
    init_shared_state(s, c.display);
    EXPECT_EQ(s.display_type, c.display_type) << static_cast<int>(c.display);
    std::vector<int> attributes;
    for (int k = 1; k <= 9; ++k) attributes.push_back(s.color_table.attribute(k));
    EXPECT_EQ(attributes, c.attributes) << static_cast<int>(c.display);
    EXPECT_EQ(s.color_table.entries[30], 48);
  }
  SharedState s;
  init_shared_state(s, DisplayKind::colour80);
  // A pair keeps its foreground and background apart and combines them into one attribute. For
  // pair 4, background 4 gives 4 * 16 = 64, foreground 31 gives its low four bits, 15, and its bit
  // of 16 becomes the blink bit 128: 64 + 15 + 128 = 207, the fourth value in the colour list.
  EXPECT_EQ(s.color_table.foreground(4), 31);
  EXPECT_EQ(s.color_table.background(4), 4);
  // A background above 7 is returned as stored. 9 * 16 = 144, and 14 more makes the attribute 158
  // of pair 6.
  EXPECT_EQ(s.color_table.background(6), 9);
}

// Only the two bits under mask 0x30 choose the display. The second and third calls set other bits
// as well, to show that these are ignored.
TEST(InitSharedState, DisplayOfTheEquipmentByte) {
  EXPECT_EQ(display_kind_of_equipment(0x20), DisplayKind::colour80);
  EXPECT_EQ(display_kind_of_equipment(0x10 | 0x0f), DisplayKind::colour40);
  EXPECT_EQ(display_kind_of_equipment(0x30 | 0xc0), DisplayKind::mono);
  EXPECT_EQ(display_kind_of_equipment(0x00), DisplayKind::none);
}

TEST(InitSharedState, ControlTextsFramesAndFixedTables) {
  SharedState s;
  init_shared_state(s, DisplayKind::mono);
  EXPECT_EQ(s.form_feed_text, "\x0c");
  EXPECT_EQ(s.bell_text, "\x07");
  EXPECT_EQ(s.cursor_block, "\xdb");
  EXPECT_EQ(s.frame_lines[1], std::string(80, '\xdb'));
  EXPECT_EQ(s.frame_lines[2], std::string(80, '\xcd'));
  EXPECT_EQ(s.frame_lines[3], std::string(80, '\xc4'));
  EXPECT_EQ(s.frame_lines[4], std::string(80, '\xaf'));

  // The tables count from 1, so a month number or day number is used as the index without
  // subtracting anything.
  EXPECT_EQ(s.month_abbreviations[1], "JAN");
  EXPECT_EQ(s.month_abbreviations[12], "DEC");
  EXPECT_EQ(s.day_names[1], "MONDAY");
  EXPECT_EQ(s.day_names[8], "SPECIAL DAY");
  // Entry m is the number of days before month m in a year of 365 days: entry 3 is 31 + 28 = 59.
  // Entry 13 is the whole year, so the length of December can also be had as entry 13 minus entry
  // 12, 365 - 334 = 31.
  const double cumulative[] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
  const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int i = 0; i <= 13; ++i) EXPECT_EQ(s.cumulative_days[i], cumulative[i]) << i;
  // The month lengths are held three times, as a number, a whole number and a text, and the three
  // must agree.
  for (int m = 1; m <= 12; ++m) {
    EXPECT_EQ(s.days_in_month[m], lengths[m - 1]) << m;
    EXPECT_EQ(s.days_in_month_whole[m], lengths[m - 1]) << m;
    EXPECT_EQ(s.days_in_month_texts[m], std::to_string(lengths[m - 1])) << m;
  }
}

// Profiles are compared as whole PrinterCodes values, so a code set by mistake is caught as well
// as a wrong one. Members not assigned here keep their initial value and must do so in the profile
// too.
TEST(PrinterProfiles, ExactCodes) {
  PrinterCodes a;
  a.condensed_on = "\x0f";
  a.condensed_off = "\x12";
  // The escape and the digit are separate literals because "\x1b0" would be read as a single hex
  // escape.
  a.lpi8_code =
      "\x1b"
      "0";
  a.lpi6_code =
      "\x1b"
      "2";
  // These codes carry their length since the switching-off form ends in a zero byte; without it
  // the text would be one byte short.
  a.underline_on = std::string("\x1b\x2d\x01", 3);
  a.underline_off = std::string("\x1b\x2d\x00", 3);
  a.double_width_on = "\x0e";
  a.double_width_off = "\x14";
  a.printer_reset =
      "\x12\x1b"
      "2";

  PrinterCodes b;
  b.condensed_off = "\x12";
  b.special_on = std::string("\x1bX\x01", 3);
  b.special_off = std::string("\x1bX\x00", 3);
  b.double_width_on = "\x0e";
  b.double_width_off = "\x14";
  b.printer_reset = std::string("\x12\x1bX\x00", 4);

  SharedState s;
  set_printer_profile_a(s);
  EXPECT_EQ(s.printer_codes, a);
  // The second profile leaves nothing of the first behind.
  set_printer_profile_b(s);
  EXPECT_EQ(s.printer_codes, b);
}

// ---------------------------------------------------------------------------
// Configuration loaders

TEST_F(SharedStateFiles, CompanyFileFillsLinesThenTable) {
  // Quotes keep the comma inside the first value, and the loader removes them. The other values
  // are numbered by position, so an expected text tells directly which value of the file belongs
  // in a slot.
  std::string bytes = "\"QUICK VIDEO, INC.\"\r\n";
  for (int i = 2; i <= 145; ++i) bytes += "V" + std::to_string(i) + "\r\n";
  make_file("COMPANY.DTA", bytes);
  SharedState s;
  s.data_path = prefix();
  std::string current;
  load_company_file(s, current);
  EXPECT_EQ(current, prefix() + "COMPANY.DTA");
  EXPECT_EQ(s.company_lines[1], "QUICK VIDEO, INC.");
  EXPECT_EQ(s.company_lines[125], "V125");
  // The table is filled row by row after the 125 lines: cell [r][c] takes value 125 + 4 * (r - 1)
  // + c. Cell [2][1] is therefore 125 + 4 + 1 = 130, and cell [5][4] is 125 + 16 + 4 = 145.
  EXPECT_EQ(s.company_table[1][1], "V126");
  EXPECT_EQ(s.company_table[1][4], "V129");
  EXPECT_EQ(s.company_table[2][1], "V130");
  EXPECT_EQ(s.company_table[5][4], "V145");
}

TEST_F(SharedStateFiles, DailyFileFillsItsLines) {
  make_value_file("DAILY.DTA", 25);
  SharedState s;
  s.data_path = prefix();
  std::string current;
  load_daily_file(s, current);
  EXPECT_EQ(current, prefix() + "DAILY.DTA");
  EXPECT_EQ(s.daily_lines[1], "V1");
  EXPECT_EQ(s.daily_lines[25], "V25");
}

// The 208 values form 8 lists of 26, with entries counted from 0, so entry e of list g is value 26
// * (g - 1) + e + 1. After reading, fixed texts replace entry 0 of lists 1 to 4 and entries 1 to 4
// of list 8. The replaced values must still be present in the file, because the later ones are
// found by position.
TEST_F(SharedStateFiles, OptionsFileListsAndReplacements) {
  std::string bytes = "ACTION\r\n";
  for (int i = 2; i <= 208; ++i) bytes += "V" + std::to_string(i) + "\r\n";
  make_file("OPTIONS.DTA", bytes);
  SharedState s;
  s.data_path = prefix();
  std::string current;
  load_options_file(s, current);
  EXPECT_EQ(current, prefix() + "OPTIONS.DTA");
  for (int g = 1; g <= 4; ++g) EXPECT_EQ(s.option_tables[g][0], "NONE ASSIGNED") << g;
  EXPECT_EQ(s.option_tables[1][1], "V2");
  EXPECT_EQ(s.option_tables[4][1], "V80");  // value 26 * 3 + 1 + 1
  EXPECT_EQ(s.option_tables[5][0], "V105");
  EXPECT_EQ(s.option_tables[8][0], "V183");
  EXPECT_EQ(s.option_tables[8][1], "NOT FOR SALE");
  EXPECT_EQ(s.option_tables[8][2], "FIXED AMOUNT");
  EXPECT_EQ(s.option_tables[8][3], "LOWER DOLLAR AMOUNT");
  EXPECT_EQ(s.option_tables[8][4], "LOWER PERCENTAGE");
  // The first entry after the replaced ones: 26 * 7 + 5 + 1 = 188, which shows that the
  // replacements moved nothing.
  EXPECT_EQ(s.option_tables[8][5], "V188");
  EXPECT_EQ(s.option_tables[8][25], "V208");
}

// Each loader is tried twice, first with no file and then with a file one value too short. The two
// failures have different codes but both name the full path.
TEST_F(SharedStateFiles, LoaderFailuresNameTheFileAndLeaveTheBlock) {
  using Loader = void (*)(SharedState&, std::string&);
  struct Case {
    const char* file;
    Loader load;
    int values;  // one short of what the loader needs
  };
  const Case cases[] = {
      {"COMPANY.DTA", load_company_file, 144},
      {"DAILY.DTA", load_daily_file, 24},
      {"OPTIONS.DTA", load_options_file, 207},
  };
  for (const Case& c : cases) {
    SharedState s;
    s.data_path = prefix();
    // Copied after data_path is set, so that the comparison at the end is affected only by what
    // the loader does.
    const SharedState before = s;
    std::string current;
    try {
      c.load(s, current);
      FAIL() << c.file << " loaded without the file";
    } catch (const BasicError& e) {
      EXPECT_EQ(e.code(), error_code::file_not_found) << c.file;
      EXPECT_EQ(e.file_name(), prefix() + c.file);
    }
    // The loader sets the name before it fails, so the caller knows which file was being read even
    // when the exception is not at hand.
    EXPECT_EQ(current, prefix() + c.file);

    make_value_file(c.file, c.values);
    try {
      c.load(s, current);
      FAIL() << c.file << " loaded from a short file";
    } catch (const BasicError& e) {
      EXPECT_EQ(e.code(), error_code::input_past_end) << c.file;
      EXPECT_EQ(e.file_name(), prefix() + c.file);
    }
    // Even after 144 good values out of 145 the block must be what it was, so a loader may not
    // leave partly read data in it.
    EXPECT_EQ(s, before) << c.file << ": a short file changed the block";
  }
}

// ---------------------------------------------------------------------------
// Hand-over file

// Every text member holds all 256 byte values (rotated so that members
// differ), every number something a text form could lose.
SharedState state_with_every_byte() {
  // Each text starts one byte value later than the text before it, so two members swapped by the
  // writer or reader would not compare equal. A new member of SharedState has to be filled here as
  // well; otherwise it keeps its initial value and its loss in the hand-over goes unnoticed.
  int turn = 0;
  auto all_bytes = [&turn]() {
    std::string text;
    for (int i = 0; i < 256; ++i) text += static_cast<char>((i + turn) % 256);
    ++turn;
    return text;
  };
  SharedState s;
  init_shared_state(s, DisplayKind::colour80);
  set_printer_profile_a(s);
  // Counts upwards from -3, so negative entries are covered, and advances the same counter that
  // rotates the texts.
  for (auto& e : s.color_table.entries) e = -3 + turn++;
  for (std::string* t :
       {&s.display_type, &s.data_path, &s.program_path, &s.sort_path, &s.cursor_block, &s.bell_text,
        &s.form_feed_text, &s.error_sound, &s.cash_drawer}) {
    *t = all_bytes();
  }
  for (auto& t : s.option_texts) t = all_bytes();
  for (auto& t : s.frame_lines) t = all_bytes();
  for (auto& t : s.macro_texts) t = all_bytes();
  for (auto& t : s.fkey_labels) t = all_bytes();
  for (auto& t : s.month_abbreviations) t = all_bytes();
  for (auto& t : s.days_in_month_texts) t = all_bytes();
  for (auto& t : s.day_names) t = all_bytes();
  for (auto& t : s.company_lines) t = all_bytes();
  for (auto& row : s.company_table) {
    for (auto& t : row) t = all_bytes();
  }
  for (auto& t : s.daily_lines) t = all_bytes();
  for (auto& list : s.option_tables) {
    for (auto& t : list) t = all_bytes();
  }
  PrinterCodes& p = s.printer_codes;
  for (std::string* t :
       {&p.condensed_on, &p.condensed_off, &p.lpi8_code, &p.lpi6_code, &p.spare_code_1,
        &p.spare_code_2, &p.underline_on, &p.underline_off, &p.special_on, &p.special_off,
        &p.double_width_on, &p.double_width_off, &p.printer_reset}) {
    *t = all_bytes();
  }
  for (std::string* t :
       {&s.platform.printer_output, &s.platform.printer_paper, &s.platform.export_output,
        &s.platform.cash_drawer_device, &s.platform.display, &s.platform.sound}) {
    *t = all_bytes();
  }
  // Numbers that the reader checks must lie inside its limits here, or the valid block would be
  // refused; the poll step, for example, may be at most 1000000.
  s.platform.poll_step_us = 123457;
  s.platform.printer_timeout = 17;
  // A third and 0.1 have no exact binary form, so they return unchanged only if the writer puts
  // out enough digits.
  s.platform.printer_margin_top = 1.0 / 3;
  s.platform.printer_margin_left = 2.0;
  s.delay_count = 0.1;
  s.idle_limit = 2147483647;  // the largest the block takes
  for (int i = 0; i <= 10; ++i) s.page_refs[i] = 1.0 / (i + 3);
  for (int i = 0; i <= 10; ++i) s.fkey_actions[i] = i * 7 - 20;
  // The closest double below 29. Written with fifteen significant digits it would come back as 29.
  s.days_in_month[2] = 28.999999999999996;
  s.days_in_month_whole[2] = -2147483647;
  s.cumulative_days[13] = 365.25;
  return s;
}

// Compares whole blocks, so a member that is dropped, shortened or rounded on the way through the
// file fails the test.
TEST_F(SharedStateFiles, EveryByteSurvivesTheHandOver) {
  const SharedState s = state_with_every_byte();
  const fs::path file = dir_ / "state.json";
  write_handover(s, file);
  EXPECT_EQ(read_handover(file), s);

  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // Mask 07777 takes in the set-id and sticky bits too, so the mode must be exactly read and write
  // for the owner.
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  // Written again over the old one, with nothing left beside it.
  SharedState changed = s;
  changed.option_texts[8] = "MOVLIST";
  write_handover(changed, file);
  EXPECT_EQ(read_handover(file), changed);
  // Exactly one directory entry may remain, so a temporary file used while replacing the old
  // hand-over would have to be gone by now.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(SharedStateFiles, HandOverTextsAreReadableUnicode) {
  SharedState s;
  init_shared_state(s, DisplayKind::colour80);
  // In code page 437 byte 0x82 is é and byte 0x90 is É. The file must hold them as UTF-8 letters
  // and not as escapes or raw bytes.
  s.company_lines[1] = "CAF\x82 VID\x90O";
  const fs::path file = dir_ / "state.json";
  write_handover(s, file);
  const std::string text = read_file(file.string());
  EXPECT_NE(text.find("\"CAFé VIDÉO\""), std::string::npos);
  // The solid blocks come from frame_lines[1], which is 80 bytes of 0xdb.
  EXPECT_NE(text.find("██"), std::string::npos);
}

TEST_F(SharedStateFiles, MissingOrForeignHandOverIsRefused) {
  const fs::path file = dir_ / "state.json";
  try {
    read_handover(file);
    FAIL() << "read a missing hand-over";
  } catch (const BasicError& e) {
    EXPECT_EQ(e.code(), error_code::file_not_found);
    EXPECT_EQ(e.file_name(), file.string());
    EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos);
  }

  // The contents are valid, so the group's write permission set on the next line is the only
  // reason left for a refusal.
  write_handover(SharedState{}, file);
  ::chmod(file.c_str(), 0620);
  try {
    read_handover(file);
    FAIL() << "read a hand-over others may write";
  } catch (const BasicError& e) {
    EXPECT_EQ(e.code(), error_code::permission_denied);
    EXPECT_EQ(e.file_name(), file.string());
  }
}

// Each case takes a good hand-over and spoils one thing, so a refusal can be traced to that
// change. The one error code covers broken JSON, a wrong format or version, absent members, wrong
// types and values out of range.
TEST_F(SharedStateFiles, DamagedHandOverIsRefused) {
  const fs::path good_file = dir_ / "good.json";
  write_handover(state_with_every_byte(), good_file);
  const std::string good = read_file(good_file.string());

  // Changes the first place where `from` occurs. The search texts depend on the writer's exact
  // layout, including spaces, line breaks and the digits of numbers. If the layout changes, the
  // expectation names the text that was not found, and replace then throws because its position is
  // past the end.
  auto replaced = [&good](const std::string& from, const std::string& to) {
    std::string text = good;
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The numbers searched for are those set in state_with_every_byte, such as poll step 123457 and
  // fkey_actions[0] = 0 * 7 - 20 = -20. Removing that first action leaves 10 entries where 11 are
  // needed. Changing a value there means changing it here.
  const Case cases[] = {
      {"empty", ""},
      {"not JSON", "COMPANY NAME\r\n"},
      {"cut in half", good.substr(0, good.size() / 2)},
      {"another format", replaced("qvm-shared-state", "qvm-other")},
      {"another version", replaced("\"version\": 1", "\"version\": 2")},
      {"a member missing", replaced("\"data_path\"", "\"data_pathX\"")},
      {"a text of the wrong kind", replaced("\"idle_limit\": 2147483647", "\"idle_limit\": \"x\"")},
      {"an idle limit beyond its range",
       replaced("\"idle_limit\": 2147483647", "\"idle_limit\": 1e+300")},
      {"a pause of weeks", replaced("\"delay_count\": 0.1", "\"delay_count\": 1e9")},
      {"a negative pause", replaced("\"delay_count\": 0.1", "\"delay_count\": -1")},
      {"a page reference beyond its range",
       replaced("\"page_refs\": [\n  0.3333333333333333", "\"page_refs\": [\n  1e300")},
      {"a list one short", replaced("\"fkey_actions\": [\n  -20,", "\"fkey_actions\": [")},
      {"a fraction for a whole number",
       replaced("\"poll_step_us\": 123457", "\"poll_step_us\": 1.5")},
      // The range the settings file allows, 0 to 1000000.
      {"a negative poll step", replaced("\"poll_step_us\": 123457", "\"poll_step_us\": -1")},
      {"a poll step beyond a second",
       replaced("\"poll_step_us\": 123457", "\"poll_step_us\": 1000001")},
      {"a number of the wrong kind", replaced("\"delay_count\": 0.1", "\"delay_count\": null")},
      {"a margin wider than the sheet takes",
       replaced("\"printer_margin_left\": 2.0", "\"printer_margin_left\": 9.0")},
      {"a negative margin",
       replaced("\"printer_margin_top\": 0.3333333333333333", "\"printer_margin_top\": -0.5")},
  };
  const fs::path file = dir_ / "state.json";
  for (const Case& c : cases) {
    // The rights are set after each write so that they cannot be the cause of a refusal, which
    // would then carry permission_denied in place of the damage code.
    make_file("state.json", c.bytes);
    ::chmod(file.c_str(), 0600);
    try {
      read_handover(file);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const BasicError& e) {
      EXPECT_EQ(e.code(), handover_damaged_code) << c.what << ": " << e.what();
      EXPECT_EQ(e.file_name(), file.string()) << c.what;
      EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << c.what;
    }
  }
}

TEST_F(SharedStateFiles, FlippedBytesNeverCrashTheReader) {
  const fs::path good_file = dir_ / "good.json";
  SharedState s;
  init_shared_state(s, DisplayKind::mono);
  write_handover(s, good_file);
  const std::string good = read_file(good_file.string());
  const fs::path file = dir_ / "state.json";
  // Rounding the step up keeps the number of positions to 97 at most whatever the file size: with
  // 9700 bytes the step is 101, which gives 97 positions. With three flips each, that is no more
  // than 291 reads.
  const std::size_t step = good.size() / 97 + 1;
  for (std::size_t at = 0; at < good.size(); at += step) {
    // The three masks do different damage: the lowest bit turns a digit into its neighbour, 0x20
    // changes the case of a letter, and 0x80 turns a plain character into a byte that breaks the
    // UTF-8 text.
    for (char flip : {'\x01', '\x20', '\x80'}) {
      std::string bytes = good;
      bytes[at] = static_cast<char>(bytes[at] ^ flip);
      make_file("state.json", bytes);
      ::chmod(file.c_str(), 0600);
      // Either outcome is accepted, a block or a HandoverError with the damage code. An exception
      // of another type leaves the test body and fails it.
      try {
        read_handover(file);  // a flip inside a text may still be a valid block
      } catch (const HandoverError& e) {
        EXPECT_EQ(e.code(), handover_damaged_code) << "byte " << at << ": " << e.what();
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Private run directory

class PrivateRunDirectory : public SharedStateFiles {
 protected:
  // Points the runtime directory at the temporary folder, so that private_run_directory works on
  // dir_/qvm and not on the user's own. The old value is kept as an optional because an unset
  // variable must later be unset again, not set to an empty text.
  void SetUp() override {
    SharedStateFiles::SetUp();
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) saved_ = old;
    ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  }
  // The environment is restored first and the base class is called last, since it gives back the
  // folder's rights before the folder is removed.
  void TearDown() override {
    if (saved_) {
      ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
    SharedStateFiles::TearDown();
  }

  // The caller prepares dir_/qvm in some unsuitable form first. Whatever the form, the error must
  // have the same code and name that path, so `what` is needed to tell the cases apart in the
  // output.
  void expect_refused(const char* what) {
    try {
      private_run_directory();
      ADD_FAILURE() << what << ": accepted";
    } catch (const BasicError& e) {
      EXPECT_EQ(e.code(), error_code::permission_denied) << what;
      EXPECT_EQ(e.file_name(), (dir_ / "qvm").string()) << what;
      // The written explanation travels to the error screen and the log.
      EXPECT_EQ(e.explanation(), e.what()) << what;
      EXPECT_NE(e.explanation().find("refusing the private run directory"), std::string::npos);
    }
  }

  std::optional<std::string> saved_;
};

TEST_F(PrivateRunDirectory, CreatedPrivateAndFoundAgain) {
  const fs::path run = private_run_directory();
  EXPECT_EQ(run, dir_ / "qvm");
  struct stat info {};
  // lstat does not follow links, so a symbolic link to a directory would fail the S_ISDIR check.
  ASSERT_EQ(::lstat(run.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  // A second call must accept the directory the first one made and not fail because it already
  // exists.
  EXPECT_EQ(private_run_directory(), run);
}

TEST_F(PrivateRunDirectory, UnsafeDirectoriesAreRefused) {
  const fs::path run = dir_ / "qvm";
  // The mode passed to mkdir is reduced by the umask, so the open mode 0755 is set with a separate
  // chmod. Here the directory belongs to the right user and only its mode is wrong.
  ASSERT_EQ(::mkdir(run.c_str(), 0700), 0);
  ::chmod(run.c_str(), 0755);
  expect_refused("open to others");
  ::rmdir(run.c_str());

  // The target is itself private and owned by the same user, so the link alone is the ground for
  // refusal.
  const fs::path elsewhere = dir_ / "elsewhere";
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
  fs::create_directory_symlink(elsewhere, run);
  expect_refused("a symbolic link");
  // Removes the link and leaves its target, which frees the name for the next case.
  fs::remove(run);

  // Giving a directory to another user takes root's rights, so this case runs only for root. Its
  // mode is 0700, which leaves the owner as the sole difference.
  if (::geteuid() == 0) {
    ASSERT_EQ(::mkdir(run.c_str(), 0700), 0);
    ASSERT_EQ(::chown(run.c_str(), 65534, 65534), 0);
    expect_refused("owned by another user");
  }
}

TEST_F(PrivateRunDirectory, WithoutARuntimeDirectoryUsesTmp) {
  const char* old_tmp = std::getenv("TMPDIR");
  // The value is copied before setenv is called, because the pointer from getenv may no longer be
  // valid afterwards. XDG_RUNTIME_DIR needs no such care here, as TearDown restores it.
  const std::optional<std::string> saved_tmp =
      old_tmp ? std::optional<std::string>(old_tmp) : std::nullopt;
  ::setenv("XDG_RUNTIME_DIR", "relative/path", 1);
  ::setenv("TMPDIR", dir_.c_str(), 1);
  const fs::path run = private_run_directory();
  if (saved_tmp) {
    ::setenv("TMPDIR", saved_tmp->c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  // A relative XDG_RUNTIME_DIR is passed over in favour of TMPDIR. A temporary folder may be
  // shared between users, and the effective user id in the name keeps them apart: user 1000 gets
  // "qvm-1000".
  EXPECT_EQ(run, dir_ / ("qvm-" + std::to_string(::geteuid())));
}

}  // namespace
}  // namespace qvm
