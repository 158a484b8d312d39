// The console of a run without a terminal: keys come from a key script (see
// common/screen/keyboard.h for its syntax), the screen is kept as the last picture
// the program showed, and sounds are recorded instead of played. Tests,
// benchmarks and scheduled report runs use it.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "common/screen/console.h"
#include "common/screen/keyboard.h"
#include "common/screen/screen.h"

namespace qvm {

class HeadlessConsole final : public Console {
 public:
  HeadlessConsole() = default;
  explicit HeadlessConsole(std::string_view script);
  explicit HeadlessConsole(std::vector<ScriptItem> items);

  // Replaces what is left of the script.
  void set_script(std::string_view script);
  void set_script(std::vector<ScriptItem> items);

  // Keeps a copy of page 0 and the cursor.
  void present(const VideoMemory& video) override;

  // The next scripted key. A {Wait-N} makes N reads that wait (wait_us > 0)
  // or look (wait_us = 0) find nothing; a blocking read (wait_us < 0) passes
  // over it. When the script is used up, a read that waits or blocks throws
  // KeyScriptEnded, so a program waiting for its user ends cleanly; a look
  // finds nothing, so a print run that checks for keys goes on to its end.
  // A look also passes over keys that are not marked {Busy}: they are kept
  // for the next read that waits.
  std::optional<Key> read_key(long wait_us) override;

  void sound(SoundEvent event) override { sounds_.push_back(event); }
  void pause_turns(long turns) override { paused_turns_ += turns; }
  void suspend() override { ++suspends_; }
  void resume() override { ++resumes_; }
  bool headless() const override { return true; }

  // Every look finds nothing once the script is used up or while its next
  // key is not marked {Busy}; a {Wait-N} under way owes its polls still to
  // come; a {Busy} key is found by the next look.
  long empty_looks_ahead() const override;
  void pass_empty_looks(long looks) override;

  // The last picture shown (page 0 of it).
  const VideoMemory& shown() const { return shown_; }
  std::size_t presents() const { return presents_; }

  const std::vector<SoundEvent>& sounds() const { return sounds_; }
  void clear_sounds() { sounds_.clear(); }
  long paused_turns() const { return paused_turns_; }
  int suspends() const { return suspends_; }
  int resumes() const { return resumes_; }

  // Keys and waits still to come.
  bool script_finished() const { return next_ >= items_.size(); }
  // What is left of the script (a {Wait-N} under way with the polls it
  // still owes), for a program start that hands it on.
  std::vector<ScriptItem> remaining_script() const;
  // Reads made so far that found no key (waits included).
  std::size_t empty_reads() const { return empty_reads_; }

 private:
  std::vector<ScriptItem> items_;
  std::size_t next_ = 0;
  long waits_left_ = 0;  // empty reads still owed by the current {Wait-N}
  std::size_t empty_reads_ = 0;
  VideoMemory shown_;
  std::size_t presents_ = 0;
  std::vector<SoundEvent> sounds_;
  long paused_turns_ = 0;
  int suspends_ = 0;
  int resumes_ = 0;
};

}  // namespace qvm
