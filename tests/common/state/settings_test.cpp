/*
 * Checks how a TOML settings text becomes a Settings value and how that value becomes the
 * SharedState the program starts with. The parsing tests hand parse_settings a text and a made-up
 * file path, so they touch no disk. The SettingsFiles tests write real files into a temporary
 * folder and go through load_settings and then build_state_from_settings, which also reads
 * COMPANY.DTA, DAILY.DTA and OPTIONS.DTA from the data path. Bad input is expected as a
 * SettingsError carrying file, line and key, while a data file that cannot be found surfaces as a
 * BasicError.
 */
#include "common/state/settings.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/values/basic_error.h"
#include "tests/support/temp_dir.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;

// The parsing tests supply the text themselves, so this path only gives the folder that relative
// paths are joined to and the name that opens each error message.
const fs::path store_settings = "/srv/store/settings.toml";

// The default printer output stays the relative "dir:PRINTS" even though a settings path is given.
// The same text written in the file is resolved to "dir:/srv/store/PRINTS", as PrinterOutputs
// expects, so defaults must not pass through that path resolution.
TEST(Settings, WithoutKeysEverythingIsTheDefault) {
  const Settings s = parse_settings("# nothing set\n", store_settings);
  EXPECT_EQ(s.source_file, store_settings);
  EXPECT_EQ(s.data_path, "");
  EXPECT_EQ(s.program_path, "");
  EXPECT_EQ(s.sort_path, "");
  EXPECT_EQ(s.printer_output, "dir:PRINTS");
  EXPECT_EQ(s.printer_profile, 'A');
  EXPECT_EQ(s.display, DisplayKind::colour80);
  EXPECT_EQ(s.error_sound, "ON");
  EXPECT_EQ(s.cash_drawer, "OFF");
  EXPECT_EQ(s.sound, "bell");
  EXPECT_TRUE(s.option_texts.empty());
  for (const auto& m : s.macro_texts) EXPECT_EQ(m, "");

  // An empty source_file tells a block of pure defaults from one that was parsed out of a file.
  const Settings d = default_settings();
  EXPECT_TRUE(d.source_file.empty());
  EXPECT_EQ(d.data_path, "");
  EXPECT_EQ(d.printer_output, "dir:PRINTS");
}

TEST(Settings, EveryKeyIsRead) {
  const Settings s = parse_settings(R"(
data_path = "data"
program_path = "/opt/qvm/bin"
sort_path = "../work/"
display = "colour40"
sound = "off"
poll_step_us = 500
delay_count = 250.5
idle_limit = 40
error_sound = "off"
printer_profile = "b"
printer_output = "file:prints/all.prn"
cash_drawer = "ON"
cash_drawer_device = "ttyUSB0"
network = "NETBIOS"
page_refs = [0, 12, 14.5]

[macros]
ctrl_home = "{F1}"
alt_0 = "N{Enter}"
alt_minus = "-"
"20" = "x"

[option_texts]
65 = "TITLES"
)",
                                    store_settings);
  // Folder paths come out absolute, normalised and ending in one slash, so that a file name can be
  // appended directly. "../work/" is joined to /srv/store and the ".." is folded away, giving
  // /srv/work/; an absolute path only gains the slash.
  EXPECT_EQ(s.data_path, "/srv/store/data/");
  EXPECT_EQ(s.program_path, "/opt/qvm/bin/");
  EXPECT_EQ(s.sort_path, "/srv/work/");
  EXPECT_EQ(s.display, DisplayKind::colour40);
  EXPECT_EQ(s.sound, "off");
  EXPECT_EQ(s.poll_step_us, 500);
  EXPECT_EQ(s.delay_count, 250.5);
  EXPECT_EQ(s.idle_limit, 40);
  // error_sound and printer_profile are accepted in lower case and stored in upper case, whereas
  // sound keeps its lower-case form.
  EXPECT_EQ(s.error_sound, "OFF");
  EXPECT_EQ(s.printer_profile, 'B');
  EXPECT_EQ(s.printer_output, "file:/srv/store/prints/all.prn");
  EXPECT_EQ(s.cash_drawer, "ON");
  // A bare device name is taken relative to the settings file's folder, not to /dev.
  EXPECT_EQ(s.cash_drawer_device, "/srv/store/ttyUSB0");
  EXPECT_EQ(s.page_refs[1], 12);
  EXPECT_EQ(s.page_refs[2], 14.5);
  // The list may be shorter than the array; slots after the last given entry hold 0.
  EXPECT_EQ(s.page_refs[3], 0);
  // The macro keys map to fixed slots: ctrl_home is 0, alt_0 is 10 and alt_minus is 11, while a
  // quoted number such as "20" names its slot directly.
  EXPECT_EQ(s.macro_texts[0], "\xc9");
  EXPECT_EQ(s.macro_texts[10], "N\r");
  EXPECT_EQ(s.macro_texts[11], "-");
  EXPECT_EQ(s.macro_texts[20], "x");
  // The network key has no member of its own here: its text lands in option text 66, next to the
  // entries of the option_texts table.
  EXPECT_EQ(s.option_texts, (std::map<int, std::string>{{65, "TITLES"}, {66, "NETBIOS"}}));
}

TEST(Settings, PrinterOutputs) {
  struct Case {
    const char* value;
    const char* expected;
  };
  // The word before the colon decides what happens to the rest. After dir and pdf it is a path and
  // is resolved against the settings folder; after command and pdf-command it is a command line
  // and stays untouched, so "../x" survives.
  const Case cases[] = {
      {"dir:PRINTS", "dir:/srv/store/PRINTS"},
      {"dir:/var/spool/qvm/", "dir:/var/spool/qvm/"},
      {"device:/dev/usb/lp0", "device:/dev/usb/lp0"},
      {"command:lp -o raw ../x", "command:lp -o raw ../x"},
      {"pdf:PRINTS", "pdf:/srv/store/PRINTS"},
      {"pdf:out/report.pdf", "pdf:/srv/store/out/report.pdf"},
      {"pdf-command:lp -d office", "pdf-command:lp -d office"},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("printer_output = \"") + c.value + "\"\n";
    EXPECT_EQ(parse_settings(text, store_settings).printer_output, c.expected) << c.value;
  }
  // The data files: none unless a folder is named, its path resolved as the
  // printer's.
  EXPECT_EQ(parse_settings("", store_settings).export_output, "");
  EXPECT_EQ(parse_settings("export_output = \"dir:data-out\"\n", store_settings).export_output,
            "dir:/srv/store/data-out");
  EXPECT_EQ(parse_settings("export_output = \"\"\n", store_settings).export_output, "");
  // The PDF sinks' paper: Letter unless the settings say A4.
  EXPECT_EQ(parse_settings("", store_settings).printer_paper, "letter");
  const Settings a4 = parse_settings("printer_paper = \"A4\"\n", store_settings);
  EXPECT_EQ(a4.printer_paper, "a4");
  // Their margins: a quarter inch unless set, in inches whole or not.
  EXPECT_EQ(parse_settings("", store_settings).printer_margin_top, 0.25);
  EXPECT_EQ(parse_settings("", store_settings).printer_margin_left, 0.25);
  // A TOML integer and a TOML float are different types, so the whole number 1 has to be accepted
  // beside 0.4.
  const Settings margins =
      parse_settings("printer_margin_top = 1\nprinter_margin_left = 0.4\n", store_settings);
  EXPECT_EQ(margins.printer_margin_top, 1.0);
  EXPECT_EQ(margins.printer_margin_left, 0.4);
}

TEST(Settings, MacroTexts) {
  struct Case {
    const char* text;
    // A std::string with an explicit length is needed because {Chr-0} produces a zero byte, at
    // which a plain C string would end.
    std::string codes;
  };
  // Function keys take consecutive codes: F1 is 201 (\xc9), so F10 is 201 + 9 = 210 (\xd2). The
  // Alt digits follow in keyboard order with 0 last: Alt-1 is 211 (\xd3) and Alt-0 is 220 (\xdc).
  // A doubled opening brace stands for one literal brace, so "{{F1}" is four plain characters and
  // no key.
  const Case cases[] = {
      {"ABC", "ABC"},
      {"{F1}{F10}", "\xc9\xd2"},
      {"{Alt-1}{Alt-0}", "\xd3\xdc"},
      {"Y{Enter}{Esc}{Tab}{Bksp}", "Y\r\x1b\t\b"},
      {"{Chr-0}{Chr-255}", std::string("\0\xff", 2)},
      {"{{F1}", "{F1}"},
      {"\u00C9\u2554", "\x90\xc9"},  // É is 144; ╔ is 201, the code of F1
  };
  for (const Case& c : cases) EXPECT_EQ(macro_from_settings_text(c.text), c.codes) << c.text;

  // These cover numbers just outside their range, key names that are not known, a brace that is
  // never closed, and the euro sign, which has no code in code page 437.
  for (const char* bad : {"{F11}", "{F0}", "{Chr-256}", "{Alt-x}", "{Home}", "{F1", "\u20AC"}) {
    EXPECT_THROW(macro_from_settings_text(bad), std::invalid_argument) << bad;
  }
}

TEST(Settings, BadFilesNameTheLineAndTheKey) {
  struct Case {
    const char* text;
    int line;
    const char* key;
  };
  const Case cases[] = {
      {"data_path = \"x\"\ndisplay = \"vga\"\n", 2, "display"},
      {"\n\ncolour = \"mono\"\n", 3, "colour"},
      {"data_path = \"x\n", 1, ""},  // unterminated text: a syntax error
      {"printer_profile = \"C\"\n", 1, "printer_profile"},
      {"printer_output = \"lpt1:\"\n", 1, "printer_output"},
      {"printer_output = \"dir:\"\n", 1, "printer_output"},
      {"printer_output = \"pdf-command:\"\n", 1, "printer_output"},
      {"printer_paper = \"legal\"\n", 1, "printer_paper"},
      {"printer_margin_top = \"0.5\"\n", 1, "printer_margin_top"},
      {"printer_margin_left = nan\n", 1, "printer_margin_left"},
      {"export_output = \"file:x.csv\"\n", 1, "export_output"},
      {"export_output = \"dir:\"\n", 1, "export_output"},
      {"poll_step_us = 1.5\n", 1, "poll_step_us"},
      {"delay_count = -1\n", 1, "delay_count"},
      {"delay_count = 1e9\n", 1, "delay_count"},
      {"\ndelay_count = 1e300\n", 2, "delay_count"},
      {"idle_limit = 1e300\n", 1, "idle_limit"},
      {"page_refs = [0, 1e300]\n", 1, "page_refs"},
      {"page_refs = [-3]\n", 1, "page_refs"},
      {"idle_limit = nan\n", 1, "idle_limit"},
      {"error_sound = true\n", 1, "error_sound"},
      {"page_refs = [1,2,3,4,5,6,7,8,9,10,11,12]\n", 1, "page_refs"},
      {"\n[macros]\nalt_x = \"a\"\n", 3, "macros.alt_x"},
      {"[macros]\nalt_1 = \"{Nope}\"\n", 2, "macros.alt_1"},
      {"[option_texts]\n101 = \"x\"\n", 2, "option_texts.101"},
      {"network = \"NETBIOS\"\n[option_texts]\n66 = \"x\"\n", 3, "option_texts.66"},
      {"network = \"\u20AC\"\n", 1, "network"},
  };
  for (const Case& c : cases) {
    try {
      parse_settings(c.text, store_settings);
      // ADD_FAILURE records the failure and goes on, so one wrongly accepted text does not hide
      // the results of the later cases.
      ADD_FAILURE() << c.text << ": accepted";
    } catch (const SettingsError& e) {
      EXPECT_EQ(e.file(), store_settings) << c.text;
      EXPECT_EQ(e.line(), c.line) << c.text << ": " << e.what();
      EXPECT_EQ(e.key(), c.key) << c.text << ": " << e.what();
      const std::string message = e.what();
      // rfind with start position 0 can match only at the beginning, so this checks that the
      // message starts with "file:line: ".
      EXPECT_EQ(message.rfind(store_settings.string() + ":" + std::to_string(c.line) + ": ", 0), 0u)
          << message;
    }
  }
}

TEST(Settings, OutOfRangeNamesTheAcceptedRange) {
  // Whole messages are compared here, so rewording one means changing this table too. List entries
  // are counted from 0: in [0, 40000] the bad value is "entry 1".
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"delay_count = 1e9\n",
       "/srv/store/settings.toml:1: delay_count: must be a number from 0 to 30000"},
      {"idle_limit = 1e300\n",
       "/srv/store/settings.toml:1: idle_limit: must be a number from 0 to 2147483647"},
      {"page_refs = [0, 40000]\n",
       "/srv/store/settings.toml:1: page_refs: entry 1 must be a number from 0 to 32767"},
      {"printer_timeout = 0\n",
       "/srv/store/settings.toml:1: printer_timeout: must be a whole number of seconds from 1 to "
       "3600"},
      {"printer_timeout = 2.5\n",
       "/srv/store/settings.toml:1: printer_timeout: must be a whole number of seconds from 1 to "
       "3600"},
      {"printer_margin_top = -0.1\n",
       "/srv/store/settings.toml:1: printer_margin_top: must be a number of inches from 0 to 2, "
       "such as 0.25"},
      {"printer_margin_left = 2.01\n",
       "/srv/store/settings.toml:1: printer_margin_left: must be a number of inches from 0 to 2, "
       "such as 0.25"},
  };
  for (const auto& c : cases) {
    try {
      parse_settings(c.text, store_settings);
      ADD_FAILURE() << c.text << ": accepted";
    } catch (const SettingsError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // The ends of the ranges themselves are taken.
  const Settings s = parse_settings(
      "delay_count = 30000\nidle_limit = 2147483647\npage_refs = [32767]\nprinter_timeout = 3600\n"
      "printer_margin_top = 0\nprinter_margin_left = 2.0\n",
      store_settings);
  EXPECT_EQ(s.delay_count, 30000);
  EXPECT_EQ(s.page_refs[0], 32767);
  EXPECT_EQ(s.printer_timeout, 3600);
  EXPECT_EQ(s.printer_margin_top, 0.0);
  EXPECT_EQ(s.printer_margin_left, 2.0);
  EXPECT_EQ(default_settings().printer_timeout, 30);
}

class SettingsFiles : public ::testing::Test {
 protected:
  void make_file(const fs::path& file, const std::string& bytes) const {
    fs::create_directories(file.parent_path());
    test_support::write_file(file, bytes);
  }

  // A data directory with the three configuration files the start-up reads.
  void make_store(const fs::path& data) const {
    // The loaders need exactly this many values: 145 for the company file, 25 for the daily file
    // and 208 for the options file. The company name is quoted because it contains a comma, which
    // would otherwise end the value.
    std::string company = "\"VIDEO CITY, INC.\"\r\n";
    for (int i = 2; i <= 145; ++i) company += "C" + std::to_string(i) + "\r\n";
    make_file(data / "COMPANY.DTA", company);
    std::string daily;
    for (int i = 1; i <= 25; ++i) daily += "D" + std::to_string(i) + "\r\n";
    make_file(data / "DAILY.DTA", daily);
    std::string options;
    for (int i = 1; i <= 208; ++i) options += "O" + std::to_string(i) + "\r\n";
    make_file(data / "OPTIONS.DTA", options);
  }

  // Must be declared before dir_, which is initialised from it; members are initialised in
  // declaration order.
  test_support::TempDir temp_dir_{"qvm-settings"};
  const fs::path dir_ = temp_dir_.path();
};

// The settings file sits in conf, so "../data" leads to the data folder beside conf, and "out"
// lies inside conf. Neither depends on the directory the test runs in.
TEST_F(SettingsFiles, RelativePathsFollowTheSettingsFile) {
  const fs::path file = dir_ / "conf" / "qvm.toml";
  make_file(file, "data_path = \"../data\"\nprinter_output = \"dir:out\"\n");
  const Settings s = load_settings(file);
  EXPECT_EQ(s.data_path, (dir_ / "data").string() + "/");
  EXPECT_EQ(s.printer_output, "dir:" + (dir_ / "conf" / "out").string());
}

TEST_F(SettingsFiles, MissingSettingsFileIsNamed) {
  const fs::path file = dir_ / "nowhere.toml";
  try {
    load_settings(file);
    FAIL() << "a missing settings file was read";
  } catch (const SettingsError& e) {
    EXPECT_EQ(e.file(), file);
    EXPECT_EQ(e.line(), 0);
    EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos);
  }
}

// Ties the shipped example to the parser: it has to load without an error, keep its data path at
// "data" beside it, and give macro slot 2 the code of F10.
TEST_F(SettingsFiles, TheExampleFileIsValid) {
  const fs::path example = fs::path(QVM_SOURCE_DIR) / "settings.example.toml";
  const Settings s = load_settings(example);
  EXPECT_EQ(s.data_path, (fs::path(QVM_SOURCE_DIR) / "data").string() + "/");
  EXPECT_EQ(s.macro_texts[2], "\xd2");
}

TEST_F(SettingsFiles, StartUpBuildsTheBlockLikeTheMenu) {
  make_store(dir_ / "data");
  const fs::path file = dir_ / "qvm.toml";
  make_file(file, R"(data_path = "data"
display = "mono"
printer_profile = "B"
printer_output = "command:lp -o raw"
printer_paper = "a4"
printer_margin_top = 0.5
printer_margin_left = 0.375
delay_count = 300
error_sound = "OFF"
network = "NETBIOS"
page_refs = [0, 7]
[macros]
alt_1 = "{F2}"
)");
  // Receives the name of the data file being loaded. After a full start-up it still names
  // OPTIONS.DTA, the last one read.
  std::string current;
  const SharedState s = build_state_from_settings(load_settings(file), current);
  EXPECT_EQ(current, (dir_ / "data").string() + "/OPTIONS.DTA");
  EXPECT_EQ(s.data_path, (dir_ / "data").string() + "/");
  EXPECT_EQ(s.display_type, "MONOCHROME");
  EXPECT_EQ(s.color_table.attribute(3), 112);
  // The length is given because the reset code ends in a zero byte, which a plain literal
  // comparison would drop.
  EXPECT_EQ(s.printer_codes.printer_reset, std::string("\x12\x1bX\x00", 4));
  EXPECT_EQ(s.frame_lines[2], std::string(80, '\xcd'));
  EXPECT_EQ(s.delay_count, 300);
  EXPECT_EQ(s.error_sound, "OFF");
  EXPECT_TRUE(s.network_mode());
  EXPECT_EQ(s.page_refs[1], 7);
  EXPECT_EQ(s.macro_texts[1], "\xca");
  EXPECT_EQ(s.company_lines[1], "VIDEO CITY, INC.");
  // The first 125 values fill company_lines and the last 20 fill a table of 5 rows by 4, so value
  // 145 ends up in the final cell.
  EXPECT_EQ(s.company_table[5][4], "C145");
  EXPECT_EQ(s.daily_lines[25], "D25");
  // The loader puts fixed text over the file's first entry of this list. Each list takes 26
  // values, so list 4 begins at value 79 and its entry 1 is O80.
  EXPECT_EQ(s.option_tables[1][0], "NONE ASSIGNED");
  EXPECT_EQ(s.option_tables[4][1], "O80");
  EXPECT_EQ(s.platform.printer_output, "command:lp -o raw");
  EXPECT_EQ(s.platform.printer_paper, "a4");
  EXPECT_EQ(s.platform.printer_margin_top, 0.5);
  EXPECT_EQ(s.platform.printer_margin_left, 0.375);
  EXPECT_EQ(s.platform.display, "mono");
  EXPECT_EQ(s.platform.sound, "bell");
}

TEST_F(SettingsFiles, WithoutSettingsTheStoreIsTheCurrentDirectory) {
  // Moves the process into the store and back when the test body ends, however it ends. The member
  // `before` is initialised ahead of the constructor body, so it holds the old directory and not
  // the new one.
  struct Chdir {
    fs::path before = fs::current_path();
    explicit Chdir(const fs::path& to) { fs::current_path(to); }
    ~Chdir() { fs::current_path(before); }
  } in_store(dir_);
  std::string current;
  // With an empty data path the file names stay bare and are looked up in the current directory,
  // which is why the error names "COMPANY.DTA" without a folder.
  try {
    build_state_from_settings(default_settings(), current);
    ADD_FAILURE() << "started without COMPANY.DTA";
  } catch (const BasicError& e) {
    EXPECT_EQ(e.code(), error_code::file_not_found);
    EXPECT_EQ(e.file_name(), "COMPANY.DTA");
  }
  // The name is set even though the load failed, so a caller can report which file it was.
  EXPECT_EQ(current, "COMPANY.DTA");

  make_store(dir_);
  const SharedState s = build_state_from_settings(default_settings(), current);
  EXPECT_EQ(s.data_path, "");
  EXPECT_EQ(s.company_lines[2], "C2");
  EXPECT_EQ(s.platform.printer_output, "dir:PRINTS");
  EXPECT_EQ(s.display_type, "GRAPHICS/COLOR");
  // The literal is split because a hex escape takes in as many hex digits as follow; "\x1b2" would
  // be read as one oversized character.
  EXPECT_EQ(s.printer_codes.printer_reset,
            "\x12\x1b"
            "2");
}

}  // namespace
}  // namespace qvm
