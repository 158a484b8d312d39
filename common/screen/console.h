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

  virtual void sound(SoundEvent event) = 0;

  // Waits `turns` counted turns (a visible pause, an empty poll). A terminal
  // sleeps a short fixed time per turn; a headless run does not wait.
  virtual void pause_turns(long turns) = 0;

  // Gives the terminal back (before a shell command or a program start) and
  // takes it again afterwards.
  virtual void suspend() = 0;
  virtual void resume() = 0;

  virtual bool headless() const = 0;
};

}  // namespace qvm
