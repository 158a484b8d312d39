// Music strings of the classic PLAY kind and the two alert tunes.
//
// Commands (letters in either case; blanks and ";" between commands are
// ignored):
//   A..G [#|+|-] [n] [.]  a note, sharp (# or +) or flat (-), optional
//                         length n (1..64) for this note only, "." for one
//                         and a half times the length (repeatable)
//   P n [.]               a pause of length n
//   O n                   octave 0..6; octave 3 begins at middle C
//   > <                   one octave up / down
//   L n                   note length 1..64: a note is 1/n of a whole note
//   T n                   tempo 32..255 quarter notes per minute
//   MN ML MS              normal (7/8 of the length sounds), legato (all),
//                         staccato (3/4)
//   MF MB                 play in the foreground / in the background
// Pitches are equal-tempered with A of octave 3 at 440 Hz. A note lasts
// 240 / (tempo * length) seconds.
#pragma once

#include <stdexcept>
#include <string_view>
#include <vector>

namespace qvm {

struct Note {
  double frequency_hz = 0;      // 0 for a pause
  double seconds = 0;           // the whole length of the note
  double sounding_seconds = 0;  // the part of it that sounds (articulation)
  bool background = false;
};

class MusicStringError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Parses a music string into notes; throws MusicStringError naming the
// offending command.
std::vector<Note> parse_music(std::string_view music);

inline constexpr std::string_view error_tune_music = "mB o3 t116 l16;D O2 E";
inline constexpr std::string_view drawer_tune_music = "MB O3 T155 L8 A L13 B";

// The two alert tunes, parsed once.
const std::vector<Note>& error_tune();
const std::vector<Note>& drawer_tune();

}  // namespace qvm
