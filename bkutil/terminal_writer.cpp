#include "bkutil/terminal_writer.h"

#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "common/values/cp437.h"

namespace qvm {

namespace {

// tputs hands the bytes of a capability (its padding applied) to a function of
// one character; they are gathered here so the whole drawing is one write.
std::string* capability_sink = nullptr;

int append_to_sink(int ch) {
  capability_sink->push_back(static_cast<char>(ch));
  return ch;
}

void emit(std::string& out, const char* capability) {
  if (capability == nullptr || *capability == '\0') return;
  capability_sink = &out;
  tputs(capability, 1, append_to_sink);
  capability_sink = nullptr;
}

void emit(std::string& out, const std::string& capability) { emit(out, capability.c_str()); }

void emit_with(std::string& out, const std::string& capability, int p1) {
  if (capability.empty()) return;
  emit(out, tiparm(capability.c_str(), p1));
}

void emit_with(std::string& out, const std::string& capability, int p1, int p2) {
  if (capability.empty()) return;
  emit(out, tiparm(capability.c_str(), p1, p2));
}

std::string string_capability(const char* name) {
  const char* value = tigetstr(name);
  // Absent capabilities come back as a null pointer, names that are not
  // string capabilities as (char*)-1.
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return value;
}

// Sets the terminal to show an attribute byte: light grey 7 on black 0 is
// the plain attribute, colours 8..15 are the bright ones, bit 7 blinks.
void emit_attribute(std::string& out, int attribute, const TerminalCapabilities& caps) {
  const int fg = attribute & 15;
  const int bg = (attribute >> 4) & 7;
  const bool bright = fg >= 8;
  emit(out, caps.sgr0);
  const bool ansi = !caps.setaf.empty() && !caps.setab.empty();
  const bool cga = !caps.setf.empty() && !caps.setb.empty();
  if (caps.colors >= 8 && (ansi || cga)) {
    const bool sixteen = caps.colors >= 16 && ansi;
    if (bright && !sixteen) emit(out, caps.bold);
    if (ansi) {
      emit_with(out, caps.setaf, ansi_colour(fg & 7) + (bright && sixteen ? 8 : 0));
      emit_with(out, caps.setab, ansi_colour(bg));
    } else {
      // setf and setb count the colours in the CGA order already.
      emit_with(out, caps.setf, fg & 7);
      emit_with(out, caps.setb, bg);
    }
  } else {
    // As a monochrome adapter shows it: intensity, and inverse video for a
    // light background.
    if (bright) emit(out, caps.bold);
    if (bg != 0) emit(out, caps.rev);
  }
  if ((attribute & 0x80) != 0) emit(out, caps.blink);
}

}  // namespace

bool load_terminal_capabilities(const std::string& terminal_name, int fd,
                                TerminalCapabilities& caps, std::string& error) {
  // A description loaded earlier in this process is replaced, not leaked.
  if (cur_term != nullptr) del_curterm(cur_term);
  int status = 0;
  if (setupterm(terminal_name.empty() ? nullptr : terminal_name.c_str(), fd, &status) != OK) {
    const char* name = terminal_name.empty() ? std::getenv("TERM") : terminal_name.c_str();
    error = std::string("no usable terminal description for \"") + (name ? name : "") + "\"";
    return false;
  }
  caps = TerminalCapabilities{};
  const int colors = tigetnum("colors");
  caps.colors = colors > 0 ? colors : 0;
  caps.cup = string_capability("cup");
  caps.setaf = string_capability("setaf");
  caps.setab = string_capability("setab");
  caps.setf = string_capability("setf");
  caps.setb = string_capability("setb");
  caps.bold = string_capability("bold");
  caps.blink = string_capability("blink");
  caps.rev = string_capability("rev");
  caps.sgr0 = string_capability("sgr0");
  if (caps.cup.empty()) {
    error = "the terminal cannot position the cursor";
    return false;
  }
  return true;
}

int ansi_colour(int cga_colour) {
  // CGA: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 grey.
  // ANSI: 0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white.
  static constexpr int ansi[] = {0, 4, 2, 6, 1, 5, 3, 7};
  return ansi[cga_colour & 7];
}

std::string terminal_drawing(const UtilityCanvas& canvas, int cursor_row,
                             const TerminalCapabilities& caps) {
  std::string out;
  int current_attribute = -1;
  for (int row = 1; row <= screen_rows; ++row) {
    bool in_run = false;
    for (int col = 1; col <= screen_cols; ++col) {
      if (!canvas.was_written(row, col)) {
        in_run = false;
        continue;
      }
      if (!in_run) emit_with(out, caps.cup, row - 1, col - 1);
      in_run = true;
      const int attribute = canvas.video.attr_at(row, col);
      if (attribute != current_attribute) {
        emit_attribute(out, attribute, caps);
        current_attribute = attribute;
      }
      out +=
          cp437_to_utf8_glyphs(std::string(1, static_cast<char>(canvas.video.char_at(row, col))));
    }
  }
  emit(out, caps.sgr0);
  emit_with(out, caps.cup, cursor_row - 1, 0);
  return out;
}

bool write_all(int fd, const std::string& output) {
  std::size_t done = 0;
  while (done < output.size()) {
    const ssize_t n = ::write(fd, output.data() + done, output.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace qvm
