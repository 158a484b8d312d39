/*
 * Turns a music string into a list of notes with pitch, length and sounding time. The parser reads
 * one command at a time: octave, length, tempo, articulation and background commands change
 * settings that stay in force for what follows, while letters and pauses add an entry worked out
 * from the settings at that moment. A bad command ends the parse with an exception, so no partial
 * list comes back. The two alert tunes go through the same parser.
 */
#include "common/screen/sound.h"

#include <cctype>
#include <cmath>
#include <string>

namespace qvm {

namespace {

class MusicParser {
 public:
  explicit MusicParser(std::string_view music) : text_(music) {}

  std::vector<Note> run() {
    std::vector<Note> notes;
    while (skip_separators()) {
      const std::size_t start = pos_;
      const char c = upper(text_[pos_++]);
      switch (c) {
        case 'A':
        case 'B':
        case 'C':
        case 'D':
        case 'E':
        case 'F':
        case 'G':
          notes.push_back(note(c));
          break;
        case 'P': {
          const int length = number(start, 1, 64);
          notes.push_back(Note{0, dotted(duration(length)), 0, background_});
          notes.back().sounding_seconds = 0;
          break;
        }
        case 'O':
          octave_ = number(start, 0, 6);
          break;
        case '>':
          // At either end of the range the step is ignored, whereas an O number outside 0..6 is an
          // error.
          if (octave_ < 6) ++octave_;
          break;
        case '<':
          if (octave_ > 0) --octave_;
          break;
        case 'L':
          length_ = number(start, 1, 64);
          break;
        case 'T':
          tempo_ = number(start, 32, 255);
          break;
        case 'M':
          mode(start);
          break;
        default:
          fail(start, "unknown command");
      }
    }
    return notes;
  }

 private:
  static char upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }

  // Skips blanks and ";"; false at the end of the text.
  bool skip_separators() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == ';')) ++pos_;
    return pos_ < text_.size();
  }

  bool digit_next() const {
    return pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]));
  }

  int read_digits() {
    long value = 0;
    while (digit_next()) {
      value = value * 10 + (text_[pos_++] - '0');
      // The cap keeps a long run of digits from overflowing and still lies above every accepted
      // range, so the caller's check refuses it.
      if (value > 100000) value = 100000;
    }
    return static_cast<int>(value);
  }

  // Blanks may stand before the number, so "L 8" is read like "L8".
  int number(std::size_t start, int low, int high) {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    if (!digit_next()) fail(start, "number missing");
    const int value = read_digits();
    if (value < low || value > high) fail(start, "number out of range");
    return value;
  }

  // At tempo 120 a quarter note lasts 240 / (120 * 4) = 0.5 seconds.
  double duration(int length) const { return 240.0 / (tempo_ * static_cast<double>(length)); }

  double dotted(double seconds) {
    // Each further dot adds half of the previous addition: 0.5 seconds becomes 0.75 with one dot
    // and 0.875 with two.
    double add = seconds / 2;
    while (pos_ < text_.size() && text_[pos_] == '.') {
      seconds += add;
      add /= 2;
      ++pos_;
    }
    return seconds;
  }

  Note note(char letter) {
    // Semitones above C of the seven note letters A..G.
    static constexpr int semitone[] = {9, 11, 0, 2, 4, 5, 7};
    int step = semitone[letter - 'A'];
    if (pos_ < text_.size()) {
      if (text_[pos_] == '#' || text_[pos_] == '+') {
        ++step;
        ++pos_;
      } else if (text_[pos_] == '-') {
        --step;
        ++pos_;
      }
    }
    int length = length_;
    // No blanks are skipped here: in "A 8" the note takes the default length and the 8 then fails
    // as an unknown command.
    if (digit_next()) {
      const std::size_t start = pos_;
      length = read_digits();
      if (length < 1 || length > 64) fail(start, "note length out of range");
    }
    // Semitones from A of octave 3: C of octave 3 gives 0 + 0 - 9 = -9, about 261.6 Hz. A flat C
    // needs no octave change, as its -10 is also what B of octave 2 gives.
    const int from_a3 = (octave_ - 3) * 12 + step - 9;
    Note n;
    n.frequency_hz = 440.0 * std::pow(2.0, from_a3 / 12.0);
    n.seconds = dotted(duration(length));
    n.sounding_seconds = n.seconds * articulation_;
    n.background = background_;
    return n;
  }

  void mode(std::size_t start) {
    if (pos_ >= text_.size()) fail(start, "incomplete M command");
    // The second letter must follow the M at once; a blank between them is refused.
    switch (upper(text_[pos_++])) {
      case 'N':
        articulation_ = 7.0 / 8.0;
        break;
      case 'L':
        articulation_ = 1.0;
        break;
      case 'S':
        articulation_ = 3.0 / 4.0;
        break;
      case 'F':
        background_ = false;
        break;
      case 'B':
        background_ = true;
        break;
      default:
        fail(start, "unknown M command");
    }
  }

  [[noreturn]] void fail(std::size_t start, const char* what) const {
    const std::size_t end = pos_ > start ? pos_ : start + 1;
    // Quotes the text read since start and counts positions from 1: "C99" is reported as "99" at
    // position 2.
    throw MusicStringError(std::string("music string: ") + what + " at \"" +
                           std::string(text_.substr(start, end - start)) + "\" (position " +
                           std::to_string(start + 1) + ")");
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int octave_ = 4;
  int length_ = 4;
  int tempo_ = 120;
  double articulation_ = 7.0 / 8.0;
  bool background_ = false;
};

}  // namespace

std::vector<Note> parse_music(std::string_view music) { return MusicParser(music).run(); }

const std::vector<Note>& error_tune() {
  // Parsed on the first call and kept, so the returned reference stays valid afterwards.
  static const std::vector<Note> notes = parse_music(error_tune_music);
  return notes;
}

const std::vector<Note>& drawer_tune() {
  static const std::vector<Note> notes = parse_music(drawer_tune_music);
  return notes;
}

}  // namespace qvm
