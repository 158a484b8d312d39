// The front end a program runs on: a real terminal or a headless key script.
// Program code never knows which one runs.
#pragma once

#include <optional>

#include "common/screen/keyboard_codes.h"

namespace qvm {

class VideoMemory;

// Sounds the programs make. A terminal rings its bell (or stays silent, by
// setting); a headless run records them so tests can see what sounded.
enum class SoundEvent { bell, short_beep, error_tune, drawer_tune };

class Console {
 public:
  virtual ~Console() = default;

  // Shows page 0 of `video`, and its text cursor (video.cursor()) when visible.
  virtual void present(const VideoMemory& video) = 0;

  // The next key typed. wait_us = 0: return at once; < 0: wait for a key.
  // A headless console whose script is used up throws KeyScriptEnded.
  virtual std::optional<Key> read_key(long wait_us) = 0;

  // Up to `polls` reads that wait `poll_us` each (polls < 0: no limit), as
  // one wait: the first key, or nothing when every read found none.
  // `polls_made` is how many reads it took, the one that found the key
  // included. By default the reads are made one by one; a terminal waits
  // once, with their deadline, so that a form left alone does not wake up
  // for every poll.
  virtual std::optional<Key> read_key_within(long polls, long poll_us, long& polls_made) {
    for (polls_made = 1; polls < 0 || polls_made <= polls; ++polls_made) {
      if (auto key = read_key(poll_us)) return key;
    }
    polls_made = polls;
    return std::nullopt;
  }

  virtual void sound(SoundEvent event) = 0;

  // Waits `turns` counted turns (a visible pause, an empty poll). A terminal
  // sleeps a short fixed time per turn; a headless run does not wait.
  virtual void pause_turns(long turns) = 0;

  // Gives the terminal back (before a shell command or a program start) and
  // takes it again afterwards.
  virtual void suspend() = 0;
  virtual void resume() = 0;

  virtual bool headless() const = 0;

  // Looks while the program works (reads with wait_us = 0) made in bulk:
  // how many looks in a row from now are sure to find no key, and
  // pass_empty_looks(n) makes n of them at once, as n looks one by one
  // would (n beyond that many makes only those). By default none is sure, so
  // every look is made by itself.
  virtual long empty_looks_ahead() const { return 0; }
  virtual void pass_empty_looks(long looks) { (void)looks; }
};

}  // namespace qvm
