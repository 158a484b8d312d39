#include "printer_emulation/printer_emulator.h"

#include <algorithm>
#include <stdexcept>

namespace qvm {

namespace {

constexpr unsigned char esc = 27;

// How an escape sequence is built, from the bytes after Esc read so far.
struct EscapeShape {
  bool complete = false;  // false: more bytes are needed to know
  long data = 0;          // bytes after the sequence that belong to it
};

long word_at(std::string_view s, std::size_t pos) {
  return static_cast<unsigned char>(s[pos]) + 256L * static_cast<unsigned char>(s[pos + 1]);
}

// Sequences that end with a NUL (tab stops and vertical format channels),
// ended anyway after `most` values, as the printer takes no more.
EscapeShape until_nul(std::string_view s, std::size_t first, std::size_t most) {
  if (s.size() > first && s.back() == '\0') return {true, 0};
  if (s.size() >= first + most) return {true, 0};
  return {false, 0};
}

// The commands of the printer's escape-code set and the parameters each
// takes. Codes the emulation does not act on are still skipped with all of
// their parameters and data, so that none of them prints as text.
EscapeShape escape_shape(std::string_view s, EmulatedProfile profile) {
  const unsigned char command = static_cast<unsigned char>(s[0]);
  const auto fixed = [&](std::size_t parameters) {
    return EscapeShape{s.size() >= 1 + parameters, 0};
  };
  // clang-format off
  switch (command) {
    // One parameter: underline, double width, line spacings, margins, paper
    // feeds, character tables and typefaces, master select and the rest.
    case ' ': case '!': case '%': case '-': case '/': case '3': case 'A': case 'I': case 'J':
    case 'N': case 'Q': case 'R': case 'S': case 'U': case 'W': case 'a': case 'i': case 'j':
    case 'k': case 'l': case 'm': case 'n': case 'p': case 'q': case 'r': case 's': case 't':
    case 'w': case 'x': case 25:
      return fixed(1);
    // Two parameters.
    case '$': case '\\': case '?': case 'c': case 'e': case 'f':
      return fixed(2);
      // clang-format on
    case 'X':
      // Profile B's special print takes one; the pitch-and-point command of
      // the other printers three.
      return fixed(profile == EmulatedProfile::b ? 1 : 3);
    case 'C':
      // Form length in lines, or Esc C NUL n in inches.
      if (s.size() < 2) return {false, 0};
      return fixed(s[1] == '\0' ? 2 : 1);
    case 'D':
    case 'B':
      return until_nul(s, 1, 33);
    case 'b':
      return until_nul(s, 2, 17);
    case ':':
      return fixed(3);
    case 'K':
    case 'L':
    case 'Y':
    case 'Z':
      // Bit images: n columns of one byte.
      if (s.size() < 3) return {false, 0};
      return {true, word_at(s, 1)};
    case '*': {
      if (s.size() < 4) return {false, 0};
      const unsigned char mode = static_cast<unsigned char>(s[1]);
      const long per_column = mode >= 64 ? 6 : mode >= 32 ? 3 : 1;
      return {true, word_at(s, 2) * per_column};
    }
    case '^':
      // Nine-pin bit image: two bytes a column.
      if (s.size() < 4) return {false, 0};
      return {true, word_at(s, 2) * 2};
    case '&': {
      // Characters defined by the user: Esc & NUL first last, then 12 bytes
      // for each character.
      if (s.size() < 4) return {false, 0};
      const long first = static_cast<unsigned char>(s[2]);
      const long last = static_cast<unsigned char>(s[3]);
      return {true, last >= first ? (last - first + 1) * 12 : 0};
    }
    case '(':
      // The extended commands: Esc ( c nL nH and nL + 256 nH bytes.
      if (s.size() < 4) return {false, 0};
      return {true, word_at(s, 2)};
    default:
      // No parameters: Esc @, E, F, G, H, 0, 1, 2, 4 .. 9, SI, SO, M, P,
      // g, O, T, <, =, >, # and every unknown code.
      return {true, 0};
  }
}

// The switch parameter of Esc -, Esc W and Esc X: 1 or "1" on, 0 or "0" off.
// Any other value leaves the mode as it is.
void set_switch(bool& mode, unsigned char n) {
  if (n == 1 || n == '1') mode = true;
  if (n == 0 || n == '0') mode = false;
}

}  // namespace

PrinterEmulator::PrinterEmulator(const EmulationSettings& settings, PageCanvas& canvas)
    : settings_(settings), canvas_(canvas) {
  if (settings_.character == nullptr) throw std::invalid_argument("no character table");
  run_.bytes.reserve(256);
}

int PrinterEmulator::cell() const {
  const int base = condensed_ ? condensed_cell : normal_cell;
  return double_line_ || double_width_ ? 2 * base : base;
}

TextStyle PrinterEmulator::style() const {
  const int height = std::clamp(line_spacing_, least_height, full_height);
  return {cell(), height, emphasized_ || double_strike_ || special_, underline_};
}

void PrinterEmulator::feed(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (skip_ > 0) {
      // Data of an escape sequence: skipped in one piece, or printed.
      if (print_skipped_) {
        print_char(byte);
        --skip_;
        continue;
      }
      const std::size_t n =
          std::min<std::size_t>(static_cast<std::size_t>(skip_), bytes.size() - i);
      skip_ -= static_cast<long>(n);
      i += n - 1;
      continue;
    }
    if (in_escape_) {
      escape_byte(byte);
    } else if (byte >= 32) {
      print_char(byte);
    } else {
      control(byte);
    }
  }
}

void PrinterEmulator::control(unsigned char byte) {
  style_changed_ = true;  // any control code may change the print modes
  switch (byte) {
    case '\r':
      flush_run();
      x_ = 0;
      blanks_since_mark_ = 0;
      break;
    case '\n':
    case '\v':  // no vertical tabs are set: a vertical tab is a line feed
      line_feed(line_spacing_);
      break;
    case '\f':
      eject();
      break;
    case '\t': {
      // Tab stops every 8 characters of the current pitch; a tab that would
      // pass the end of the line is ignored, as the printer does.
      const int stop = 8 * cell();
      const int next = (x_ / stop + 1) * stop;
      if (next < print_line_width) {
        flush_run();
        x_ = next;
        blanks_since_mark_ = 0;  // a move of the head, not blanks
      }
      break;
    }
    case '\b':
      flush_run();
      x_ = std::max(0, x_ - cell());
      blanks_since_mark_ = 0;
      break;
    case 14:  // SO
      flush_run();
      double_line_ = true;
      break;
    case 20:  // DC4
      flush_run();
      double_line_ = false;
      break;
    case 15:  // SI
      flush_run();
      condensed_ = true;
      break;
    case 18:  // DC2
      flush_run();
      condensed_ = false;
      break;
    case esc:
      in_escape_ = true;
      escape_.clear();
      break;
    default:
      // NUL, BEL, DC1, DC3, CAN and the other control codes move nothing and
      // print nothing.
      break;
  }
}

void PrinterEmulator::escape_byte(unsigned char byte) {
  escape_ += static_cast<char>(byte);
  const EscapeShape shape = escape_shape(escape_, settings_.profile);
  if (!shape.complete) return;
  in_escape_ = false;
  print_skipped_ = escape_.size() >= 2 && escape_[0] == '(' && escape_[1] == '^';
  skip_ = shape.data;
  run_escape();
}

void PrinterEmulator::run_escape() {
  style_changed_ = true;
  const auto command = static_cast<unsigned char>(escape_[0]);
  const auto parameter = [&]() { return static_cast<unsigned char>(escape_[1]); };
  switch (command) {
    case '@':
      flush_run();
      reset();
      break;
    case 'E':
    case 'F':
      flush_run();
      emphasized_ = command == 'E';
      break;
    case 'G':
    case 'H':
      flush_run();
      double_strike_ = command == 'G';
      break;
    case '-':
      flush_run();
      set_switch(underline_, parameter());
      break;
    case 'W':
      flush_run();
      set_switch(double_width_, parameter());
      break;
    case 'X':
      if (settings_.profile == EmulatedProfile::b) {
        flush_run();
        set_switch(special_, parameter());
      }
      break;
    case '0':
      line_spacing_ = vertical_units_per_inch / 8;
      break;
    case '1':
      line_spacing_ = 7 * vertical_units_per_inch / 72;
      break;
    case '2':
      line_spacing_ = vertical_units_per_inch / 6;
      break;
    case '3':
      line_spacing_ = parameter() * vertical_units_per_inch / 216;
      break;
    case 'A':
      line_spacing_ = parameter() * vertical_units_per_inch / 72;
      break;
    case 'J': {
      // An immediate feed of n/216 inch; the head stays where it is.
      flush_run();
      const int keep = x_;
      line_feed(parameter() * vertical_units_per_inch / 216);
      x_ = keep;
      break;
    }
    case 14:  // Esc SO and Esc SI: the same as SO and SI
    case 15:
      control(command);
      break;
    default:
      break;
  }
}

void PrinterEmulator::reset() {
  condensed_ = false;
  double_line_ = false;
  double_width_ = false;
  emphasized_ = false;
  double_strike_ = false;
  special_ = false;
  underline_ = false;
  line_spacing_ = vertical_units_per_inch / 6;
}

void PrinterEmulator::print_char(unsigned char byte) {
  if (style_changed_) {
    style_ = style();
    style_changed_ = false;
  }
  if (x_ + style_.cell > print_line_width) {
    if (settings_.long_lines == LongLines::cut) return;
    // The printer's automatic line end (which ends the double width of SO).
    line_feed(line_spacing_);
    style_ = style();
  }
  const TextStyle& current = style_;
  const int width = current.cell;
  const bool mark = byte != ' ' || underline_;
  if (!run_.bytes.empty()) {
    const int end = run_.x + static_cast<int>(run_.bytes.size()) * run_.style.cell;
    if (end != x_ || run_.line != line_ || !(run_.style == current)) flush_run();
  }
  if (run_.bytes.empty()) {
    if (!mark) {
      // Blanks before the first mark of a run only move the head.
      ++blanks_since_mark_;
      x_ += width;
      return;
    }
    run_.x = x_;
    run_.line = line_;
    run_.style = current;
    run_.blanks_before = blanks_since_mark_;
  }
  run_.bytes += static_cast<char>(byte);
  if (mark) {
    run_visible_ = run_.bytes.size();
    page_marked_ = true;
    blanks_since_mark_ = 0;
  } else {
    ++blanks_since_mark_;
  }
  x_ += width;
}

void PrinterEmulator::flush_run() {
  if (run_.bytes.empty()) return;
  run_.bytes.resize(run_visible_);  // trailing blanks leave no mark
  if (!run_.bytes.empty()) canvas_.draw(run_);
  run_.bytes.clear();
  run_visible_ = 0;
}

void PrinterEmulator::line_feed(int distance) {
  flush_run();
  x_ = 0;
  blanks_since_mark_ = 0;
  double_line_ = false;
  style_changed_ = true;
  line_ += distance;
  // Continuous paper: a line below the end of the form is on the next one.
  while (line_ >= form_length) {
    line_ -= form_length;
    const int keep = line_;
    eject();
    line_ = keep;
  }
}

void PrinterEmulator::eject() {
  flush_run();
  canvas_.end_page();
  ++pages_;
  page_marked_ = false;
  x_ = 0;
  blanks_since_mark_ = 0;
  line_ = 0;
  double_line_ = false;
  style_changed_ = true;
}

void PrinterEmulator::finish() {
  in_escape_ = false;
  escape_.clear();
  skip_ = 0;
  flush_run();
  if (page_marked_ || pages_ == 0) eject();
}

}  // namespace qvm
