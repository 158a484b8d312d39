// A headless console that keeps, besides what the headless console does, the
// screen as it was shown at every pause, so that a message that is paused
// over and then drawn over can be read.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "common/screen/console.h"
#include "common/screen/headless_console.h"
#include "common/screen/screen.h"

namespace qvm::test_support {

class PauseWatchingConsole final : public Console {
 public:
  explicit PauseWatchingConsole(std::string_view script) : inner_(script) {}
  void present(const VideoMemory& video) override {
    inner_.present(video);
    last_ = video;
  }
  std::optional<Key> read_key(long wait_us) override { return inner_.read_key(wait_us); }
  void sound(SoundEvent event) override { inner_.sound(event); }
  void pause_turns(long turns) override {
    inner_.pause_turns(turns);
    paused_screens_.push_back(last_);
  }
  void suspend() override { inner_.suspend(); }
  void resume() override { inner_.resume(); }
  bool headless() const override { return true; }

  const HeadlessConsole& inner() const { return inner_; }
  const std::vector<VideoMemory>& paused_screens() const { return paused_screens_; }

 private:
  HeadlessConsole inner_;
  VideoMemory last_;
  std::vector<VideoMemory> paused_screens_;
};

}  // namespace qvm::test_support
