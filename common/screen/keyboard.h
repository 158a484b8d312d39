// The keyboard as the programs see it: the 15-key type-ahead buffer, the
// Caps Lock and Num Lock flags, keystroke macros, and key scripts that stand
// in for a typist in headless runs.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/screen/keyboard_codes.h"

namespace qvm {

class Console;
class VideoMemory;

// Second byte of the pseudo key a console sends when the user switches Caps
// Lock (the key's scan code). It never reaches the programs: the keyboard
// toggles its Caps Lock flag instead.
inline constexpr std::uint8_t caps_lock_toggle_code = 58;

// Keys the type-ahead buffer holds, as the BIOS buffer did.
inline constexpr std::size_t type_ahead_capacity = 15;

// The keyboard of one program run, fed from the console.
//
// Keys the console delivers pass through the lock flags: with Caps Lock on a
// letter arrives in upper case, whatever its case as typed (a terminal has
// already applied its own Shift and Caps Lock); with it off, as typed.
// On a terminal, keys typed ahead are taken into the buffer at each look, up
// to 15; more wait in the terminal's input (a pasted text is not cut off),
// and a flush discards those too.
// A headless console types its script one key each time the program looks
// for a key and the buffer is empty, so a script is never dropped or flushed
// away before the program asks for it.
class Keyboard {
 public:
  // `poll_wait_us` is how long one poll may wait for a key on a terminal, so
  // that a polling loop does not keep a processor busy.
  Keyboard(Console& console, const VideoMemory& video, long poll_wait_us);

  // One poll of a loop that waits for the user (the field editor, the range
  // warning, pauses): shows the screen when it changed, then returns the next
  // key or nothing after a short wait. A headless run whose script is used up
  // ends here with KeyScriptEnded.
  std::optional<Key> poll();

  // Up to `polls` polls (< 0: as many as it takes) as one wait: the first
  // key, or nothing once that many polls found none. A terminal waits once
  // for a key, with the deadline of `polls` times the poll's wait (or none),
  // so a form left alone does not wake up for every poll; a headless run
  // makes the polls one by one, as its script's {Wait-N} counts them.
  std::optional<Key> poll_for(long polls);

  // A look for a key while the program works (print runs, passes over a
  // file): like poll() but never waits, and at the end of a headless script
  // it finds nothing. A loop may look once per record: the first look after
  // a poll or a wait shows the screen at once, later ones show it, and take
  // a terminal's input, at most once per busy_look_interval_ms, so a countdown
  // rewritten for every record reaches the terminal at a screen's pace; keys
  // typed in between wait in the terminal's input for the next look. A
  // headless script is read at every look.
  std::optional<Key> check_key();
  static constexpr long long busy_look_interval_ms = 20;

  // The looks of a loop that looks once per item of work held in memory (the
  // records of a block read), in bulk: how many of the next looks, at most
  // `most`, are sure to find no key and to show nothing (none while a key
  // waits in the type-ahead, nor when the next look shows the screen). The
  // loop does that many items without looking, then makes their looks at
  // once with pass_quiet_looks, as that many check_key calls would: the keys
  // found afterwards are the same, a headless script is read as far, and a
  // show that falls due meanwhile comes with the loop's next look made by
  // itself. A terminal is read only by the looks that show the screen, so
  // the looks between are all quiet; a headless console says how many of
  // its looks find nothing ({Wait-N}, keys not marked {Busy}).
  long quiet_looks(long most);
  void pass_quiet_looks(long looks);

  // Waits for the next key.
  Key wait_key();

  // Discards every key typed ahead.
  void flush_keyboard();

  // Caps Lock and Num Lock on.
  void set_keyboard_locks();
  void set_caps_lock(bool on) { caps_lock_ = on; }
  void set_num_lock(bool on) { num_lock_ = on; }
  bool caps_lock() const { return caps_lock_; }
  bool num_lock() const { return num_lock_; }

  // Replaces the pending type-ahead with the keystrokes of a macro text, at
  // most 15: codes 201..210 become F1..F10 (second byte code - 142), codes
  // 211..220 the extended keys 120..129 (Alt-1..Alt-0, so a macro may call
  // another macro), every other code the ordinary character.
  void play_macro(std::string_view text);

  // Puts a key already read back in front of the type-ahead, to be read
  // next (a form that ends a warning of its own hands the key to the next
  // field this way).
  void unread(Key key) { buffer_.push_front(TypedKey{key, key}); }

  std::size_t pending() const { return buffer_.size(); }
  // The keys of the type-ahead as the console delivered them (before Caps
  // Lock raised their letters), for a program start that hands them on.
  std::vector<Key> pending_as_typed() const;

  // Shows the screen on the console when it changed since it was last shown.
  void present_if_changed();

 private:
  // A key of the type-ahead: as it arrives, and as the console delivered it.
  struct TypedKey {
    Key key;
    Key typed;
  };

  void take_typed_ahead();
  std::optional<TypedKey> from_console(std::optional<Key> raw);
  std::optional<Key> arrived(std::optional<Key> raw);
  Key pop();

  Console* console_;
  const VideoMemory* video_;
  long poll_wait_us_;
  bool headless_;  // the console's kind, looked at on every busy look
  std::uint64_t presented_generation_ = 0;
  long long last_busy_look_ms_ = 0;  // coarse monotonic clock, milliseconds
  bool busy_ = false;                // a look since the last poll or wait
  bool presented_ = false;
  std::deque<TypedKey> buffer_;
  bool caps_lock_ = false;
  bool num_lock_ = false;
};

// The keystrokes of macro text `text`, as play_macro queues them (no cap).
std::vector<Key> macro_keys(std::string_view text);

// Key scripts: what a typist would type, written as text.
//
//   plain characters   typed as themselves; UTF-8 is mapped to code page 437
//                      ("é" types byte 130); a character the code page does
//                      not have is an error
//   line breaks        ignored, so a script file may be split into lines
//   {Enter} {Esc} {Tab} {Bksp}
//   {F1} .. {F10}
//   {Left} {Right} {Up} {Down} {Home} {Ctrl-Home}
//   {Alt-D} {Alt-1} .. {Alt-9} {Alt-0} {Alt--}
//   {Ctrl-C} {Ctrl-D}
//   {CapsLock}         switches Caps Lock, like the key on the keyboard (F12
//                      at a terminal)
//   {{                 a literal "{"
//   {Chr-NNN}          the character with code NNN (0..255)
//   {Wait-N}           N polls that find no key, e.g. to let a warning time out
//   {Busy}             the next key is pressed while the program is busy (a
//                      selection pass, a sort, a print run): the program's
//                      looks at the keyboard while it works find it. Keys
//                      not so marked wait until the program asks for a key,
//                      so a script types ahead of a long run without its
//                      keys being taken by the run's looks.
//
// Names are matched without regard to case. An unknown name, a bad number or
// a "{" without its "}" is an error (KeyScriptError) naming what is wrong.
struct ScriptItem {
  Key key;
  long wait = 0;      // > 0: this many empty polls instead of a key
  bool busy = false;  // a look while the program works may take this key
  constexpr bool operator==(const ScriptItem&) const = default;
};

class KeyScriptError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

std::vector<ScriptItem> parse_key_script(std::string_view script);

// The script text of `items`, which parse_key_script reads back as the same
// items: printable ASCII as itself ("{" as "{{"), other characters and the
// extended keys by their names or {Chr-NNN}, {Wait-N} and {Busy} as written.
// An extended key that has no name raises KeyScriptError.
std::string key_script_text(const std::vector<ScriptItem>& items);

// The looks of a loop that looks once per item (a print run's Esc and H
// between lines), with those the keyboard is sure to find quiet made in
// bulk: look_due() before each item says whether its look is to be made
// now, after the quiet ones before it have been passed; looked() after the
// look asks how many of the next ones will be quiet. The looks still
// unpassed are made when the pacer ends, also when the loop ends with an
// error, so that a headless script is read exactly as far as one look per
// item would read it.
class LookPacer {
 public:
  // `stretch`: the most looks passed over at once; a look that shows the
  // screen comes at most that many items late.
  LookPacer(Keyboard& keyboard, long stretch) : keyboard_(keyboard), stretch_(stretch) {}
  LookPacer(const LookPacer&) = delete;
  LookPacer& operator=(const LookPacer&) = delete;
  ~LookPacer() { keyboard_.pass_quiet_looks(unpassed_); }

  bool look_due() {
    if (quiet_ > 0) {
      --quiet_;
      ++unpassed_;
      return false;
    }
    keyboard_.pass_quiet_looks(unpassed_);
    unpassed_ = 0;
    return true;
  }
  // After the look of an item with `items_left` items still to come.
  void looked(long items_left) {
    quiet_ = keyboard_.quiet_looks(items_left < stretch_ ? items_left : stretch_);
  }

 private:
  Keyboard& keyboard_;
  long stretch_;
  long quiet_ = 0;     // the next looks sure to be quiet
  long unpassed_ = 0;  // quiet looks skipped and not yet made
};

}  // namespace qvm
