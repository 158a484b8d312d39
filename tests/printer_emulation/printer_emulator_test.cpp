// The printer emulation's reading of the byte stream: what lands where on
// which page, for each control and escape code, for codes it does not know,
// for cut-off and damaged jobs, and for a job of random bytes.
#include "printer_emulation/printer_emulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "common/values/cp437.h"
#include "printer_emulation/pdf_printer.h"

namespace qvm {
namespace {

using namespace std::string_literals;

// Writes down every run and page end as text: "x,line,cell[,b][,u][,_N]:TEXT"
// per run (N: the blanks printed in front of it since the line's last mark)
// and "|" per page end. Heights are left out unless not the full height.
class RecordingCanvas : public PageCanvas {
 public:
  void draw(const TextRun& run) override {
    std::string entry = std::to_string(run.x) + "," + std::to_string(run.line) + "," +
                        std::to_string(run.style.cell);
    if (run.style.height != full_height) entry += ",h" + std::to_string(run.style.height);
    if (run.style.bold) entry += ",b";
    if (run.style.underline) entry += ",u";
    if (run.blanks_before > 0) entry += ",_" + std::to_string(run.blanks_before);
    log += entry + ":" + run.bytes + " ";
    text += run.bytes;
  }
  void end_page() override { log += "|"; }

  std::string log;
  std::string text;  // every printed character, in order
};

std::string render(std::string_view job, EmulatedProfile profile = EmulatedProfile::a,
                   LongLines long_lines = LongLines::wrap, bool byte_by_byte = false) {
  EmulationSettings settings;
  settings.profile = profile;
  settings.long_lines = long_lines;
  settings.character = &cp437_glyph_utf8;
  RecordingCanvas canvas;
  PrinterEmulator printer(settings, canvas);
  if (byte_by_byte) {
    for (char c : job) printer.feed(std::string_view(&c, 1));
  } else {
    printer.feed(job);
  }
  printer.finish();
  return canvas.log;
}

struct Case {
  const char* name;
  std::string job;
  std::string expected;
  EmulatedProfile profile = EmulatedProfile::a;
  LongLines long_lines = LongLines::wrap;
};

// One line at 6 lpi is 360 units, at 8 lpi 270; a normal character 144
// units wide, a condensed one 84.
const std::vector<Case>& cases() {
  // clang-format off
  static const std::vector<Case> table = {
      {"text and CR LF", "AB\r\nC D", "0,0,144:AB 0,360,144:C D |"},
      {"LF alone also returns the head", "AB\nC", "0,0,144:AB 0,360,144:C |"},
      {"CR alone overprints", "AB\rC", "0,0,144:AB 0,0,144:C |"},
      {"form feed starts a new page", "A\fB\f", "0,0,144:A |0,0,144:B |"},
      {"blank pages of successive form feeds", "A\f\f\f", "0,0,144:A |||"},
      {"tab to every eighth column", "A\tB\t\tC", "0,0,144:A 1152,0,144:B 3456,0,144:C |"},
      {"tab past the line end is ignored", std::string(75, '-') + "\tX",
       "0,0,144:" + std::string(75, '-') + "X |"},
      {"backspace steps back one character", "AB\bC\b\b\bD",
       "0,0,144:AB 144,0,144:C 0,0,144:D |"},
      {"leading and trailing blanks leave no run", "   A   \r\n", "432,0,144,_3:A |"},
      {"blanks across a change of style and of pitch count as printed", "A \x1b" "E B  \x0f C",
       "0,0,144:A 432,0,144,b,_2:B 948,0,84,b,_3:C |"},
      {"a carriage return, a tab or a backspace moves the head, prints no blank",
       "  A\r  B\tC \bD", "288,0,144,_2:A 288,0,144,_2:B 1152,0,144:C 1296,0,144:D |"},
      {"condensed on and off (SI, DC2)", "\x0f" "AB\x12" "C", "0,0,84:AB 168,0,144:C |"},
      {"Esc SI is condensed too", "\x1b\x0f" "A", "0,0,84:A |"},
      {"double width for the rest of the line (SO)", "\x0e" "AB\r\nC",
       "0,0,288:AB 0,360,144:C |"},
      {"DC4 ends the double width of SO", "\x0e" "A\x14" "B", "0,0,288:A 288,0,144:B |"},
      {"condensed double width", "\x0f\x0e" "A\x14" "B", "0,0,168:A 168,0,84:B |"},
      {"Esc W 1 lasts past the line end", "\x1bW\x01" "A\r\nB\x1bW0C",
       "0,0,288:A 0,360,288:B 288,360,144:C |"},
      {"Esc 0: 8 lines per inch", "\x1b" "0A\r\nB", "0,0,144,h270:A 0,270,144,h270:B |"},
      {"Esc 2: 6 lines per inch", "\x1b" "0\x1b" "2A\r\nB", "0,0,144:A 0,360,144:B |"},
      {"Esc 1: 7/72 inch", "A\x1b" "1\r\nB", "0,0,144:A 0,210,144,h210:B |"},
      {"Esc 3 n: n/216 inch", "\x1b" "3\x48" "A\r\nB", "0,0,144:A 0,720,144:B |"},
      {"Esc A n: n/72 inch", "\x1b" "A\x0c" "A\r\nB", "0,0,144:A 0,360,144:B |"},
      {"Esc J n feeds at once, the head stays", "AB\x1bJ\x24" "C",
       "0,0,144:AB 288,360,144:C |"},
      {"underline on and off", "\x1b-\x01" "A B\x1b-\x00" "C"s, "0,0,144,u:A B 432,0,144:C |"},
      {"underline by the digit", "\x1b-1A\x1b-0B", "0,0,144,u:A 144,0,144:B |"},
      {"underlined blanks are marks", "\x1b-\x01  ", "0,0,144,u:   |"},
      {"emphasized (Esc E, Esc F)", "\x1b" "EA\x1b" "FB", "0,0,144,b:A 144,0,144:B |"},
      {"double strike (Esc G, Esc H)", "\x1bGA\x1bHB", "0,0,144,b:A 144,0,144:B |"},
      {"profile B: Esc X 1 special print", "\x1bX\x01" "AB\x1bX\x00" "C"s,
       "0,0,144,b:AB 288,0,144:C |", EmulatedProfile::b},
      {"profile A: Esc X takes three parameters", "\x1bX\x01\x0a\x00" "AB"s, "0,0,144:AB |"},
      {"Esc @ resets the print modes, not the position",
       "\x0f\x0e\x1b" "E\x1b-\x01\x1b" "0A\x1b@B\r\nC",
       "0,0,168,h270,b,u:A 168,0,144:B 0,360,144:C |"},
      {"profile A's reset and condensed on", "\x12\x1b" "2\x0f" "X", "0,0,84:X |"},
      {"profile B's reset", "\x12\x1bX\x00" "X"s, "0,0,144:X |", EmulatedProfile::b},
      {"unknown escape codes print nothing", "A\x1b~B\x1b\x7f" "C\x1b\x01" "D",
       "0,0,144:ABCD |"},
      {"one-parameter codes swallow their parameter", "\x1b!\x41\x1bt\x42\x1bk\x43" "D",
       "0,0,144:D |"},
      {"two-parameter codes", "\x1b$\x41\x42\x1b" "e\x43\x44" "E", "0,0,144:E |"},
      {"form length in lines and in inches", "\x1b" "C\x42\x1b" "C\x00\x0b" "A"s,
       "0,0,144:A |"},
      {"tab stops end at NUL", "\x1b" "D\x08\x10\x00" "A"s, "0,0,144:A |"},
      {"bit image data is skipped", "\x1bK\x03\x00" "ABC" "D"s, "0,0,144:D |"},
      {"24-pin bit image: three bytes a column", "\x1b*\x27\x02\x00" "123456" "D"s,
       "0,0,144:D |"},
      {"nine-pin bit image: two bytes a column", "\x1b^\x00\x02\x00" "1234" "D"s,
       "0,0,144:D |"},
      {"user characters: twelve bytes each", "\x1b&\x00\x41\x42"s + std::string(24, 'x') + "D",
       "0,0,144:D |"},
      {"extended commands skip their length", "\x1b(U\x01\x00\x0a" "D"s, "0,0,144:D |"},
      {"Esc ( ^ prints its data as characters", "\x1b(^\x03\x00\x01\x0c\x1b" "D"s,
       "0,0,144:\x01\x0c\x1b" "D |"},
      {"a stray Esc at the end of the job", "AB\x1b", "0,0,144:AB |"},
      {"an Esc with its parameter missing", "AB\x1b-", "0,0,144:AB |"},
      {"bit image data cut short", "AB\x1bK\x05\x00" "12"s, "0,0,144:AB |"},
      {"a job of NULs is one blank page", std::string(4096, '\0'), "|"},
      {"an empty job is one blank page", "", "|"},
      {"other control codes are ignored", "\x07\x11\x13\x18\x7f" "A\x1c\x1d",
       "0,0,144:\x7f" "A |"},
      {"a long line wraps at 80 columns", std::string(85, 'X'),
       "0,0,144:" + std::string(80, 'X') + " 0,360,144:XXXXX |"},
      {"a long line is cut when asked", std::string(85, 'X') + "\r\nY",
       "0,0,144:" + std::string(80, 'X') + " 0,360,144:Y |", EmulatedProfile::a,
       LongLines::cut},
      {"the automatic line end ends SO's double width", "\x0e" + std::string(41, 'W'),
       "0,0,288:" + std::string(40, 'W') + " 0,360,144:W |"},
      {"137 condensed columns fit, the 138th wraps", "\x0f" + std::string(138, 'X'),
       "0,0,84:" + std::string(137, 'X') + " 0,360,84:X |"},
  };
  // clang-format on
  return table;
}

TEST(PrinterEmulator, ByteSequences) {
  for (const Case& c : cases()) {
    EXPECT_EQ(render(c.job, c.profile, c.long_lines), c.expected) << c.name;
    // The same job arriving one byte at a time.
    EXPECT_EQ(render(c.job, c.profile, c.long_lines, true), c.expected) << c.name << " (split)";
  }
}

// Lines that pass the end of the 11-inch form go on to the next form, as
// continuous paper does: 66 lines at 6 per inch, 88 at 8 per inch.
TEST(PrinterEmulator, PaperRunsOut) {
  std::string six;
  for (int i = 0; i < 67; ++i) six += "L\r\n";
  const std::string six_log = render(six);
  EXPECT_NE(six_log.find("0,23400,144:L |0,0,144:L |"), std::string::npos) << six_log;
  EXPECT_EQ(std::count(six_log.begin(), six_log.end(), '|'), 2);

  std::string eight =
      "\x1b"
      "0";
  for (int i = 0; i < 88; ++i) eight += "L\r\n";
  const std::string eight_log = render(eight);
  EXPECT_EQ(std::count(eight_log.begin(), eight_log.end(), '|'), 1) << eight_log;
  EXPECT_NE(eight_log.find("0,23490,144,h270:L |"), std::string::npos);

  // A form feed after a full page ejects the next, blank, form.
  std::string full;
  for (int i = 0; i < 66; ++i) full += "L\r\n";
  const std::string full_log = render(full + "\f");
  EXPECT_EQ(std::count(full_log.begin(), full_log.end(), '|'), 2);
}

// Ten megabytes of random bytes through the PDF renderer: no crash, and a
// readable line once the random part is over. The NULs after it fill out
// whatever sequence the random bytes left open (the longest, a 24-pin bit
// image, takes at most 393,210 bytes of data).
TEST(PrinterEmulator, RandomJobThenReadableText) {
  std::mt19937 random(1993);
  std::string job(10'000'000, '\0');
  for (char& c : job) c = static_cast<char>(random() & 0xFF);
  job += std::string(400'000, '\0');
  job += "\f\x1b@\x12\x14\x1bW0END OF JOB\r\n";

  EmulationSettings settings;
  settings.character = &cp437_glyph_utf8;
  RecordingCanvas canvas;
  PrinterEmulator emulator(settings, canvas);
  emulator.feed(job);
  emulator.finish();
  const std::size_t tail = canvas.log.rfind('|', canvas.log.size() - 2);
  ASSERT_NE(tail, std::string::npos);
  EXPECT_EQ(canvas.log.substr(tail + 1), "0,0,144:END OF JOB |");

  long pdf_bytes = 0;
  PdfPrinter pdf(settings,
                 [&](std::string_view bytes) { pdf_bytes += static_cast<long>(bytes.size()); });
  for (std::size_t at = 0; at < job.size(); at += 65536)
    pdf.feed(std::string_view(job).substr(at, 65536));
  pdf.finish();
  EXPECT_EQ(pdf.pages(), emulator.pages());
  EXPECT_GT(pdf_bytes, 0);
}

}  // namespace
}  // namespace qvm
