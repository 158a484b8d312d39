#include "common/screen/headless_console.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "common/values/basic_error.h"

namespace qvm {

HeadlessConsole::HeadlessConsole(std::string_view script) { set_script(script); }

HeadlessConsole::HeadlessConsole(std::vector<ScriptItem> items) { set_script(std::move(items)); }

void HeadlessConsole::set_script(std::string_view script) { set_script(parse_key_script(script)); }

void HeadlessConsole::set_script(std::vector<ScriptItem> items) {
  items_ = std::move(items);
  next_ = 0;
  waits_left_ = 0;
}

std::vector<ScriptItem> HeadlessConsole::remaining_script() const {
  std::vector<ScriptItem> rest;
  for (std::size_t k = next_; k < items_.size(); ++k) rest.push_back(items_[k]);
  if (!rest.empty() && waits_left_ > 0 && rest.front().wait > 0) rest.front().wait = waits_left_;
  return rest;
}

void HeadlessConsole::present(const VideoMemory& video) {
  shown_.copy_page(video, 0);
  ++presents_;
}

std::optional<Key> HeadlessConsole::read_key(long wait_us) {
  for (;;) {
    if (next_ >= items_.size()) {
      if (wait_us == 0) {
        ++empty_reads_;
        return std::nullopt;
      }
      throw KeyScriptEnded{};
    }
    const ScriptItem& item = items_[next_];
    if (item.wait <= 0) {
      // A look while the program works (wait_us = 0) takes only the keys the
      // script marks as pressed while the program is busy.
      if (wait_us == 0 && !item.busy) {
        ++empty_reads_;
        return std::nullopt;
      }
      ++next_;
      return item.key;
    }
    if (wait_us < 0) {  // a blocking read waits the pause out
      ++next_;
      waits_left_ = 0;
      continue;
    }
    if (waits_left_ == 0) waits_left_ = item.wait;
    if (--waits_left_ == 0) ++next_;
    ++empty_reads_;
    return std::nullopt;
  }
}

long HeadlessConsole::empty_looks_ahead() const {
  if (next_ >= items_.size()) return LONG_MAX;
  const ScriptItem& item = items_[next_];
  if (item.wait > 0) return waits_left_ > 0 ? waits_left_ : item.wait;
  return item.busy ? 0 : LONG_MAX;
}

void HeadlessConsole::pass_empty_looks(long looks) {
  // What `looks` reads with wait_us = 0 do, a {Wait-N} at a time.
  while (looks > 0) {
    const long empty = std::min(looks, empty_looks_ahead());
    if (empty == 0) return;
    empty_reads_ += static_cast<std::size_t>(empty);
    looks -= empty;
    if (next_ >= items_.size() || items_[next_].wait <= 0) return;  // all of them find nothing
    if (waits_left_ == 0) waits_left_ = items_[next_].wait;
    waits_left_ -= empty;
    if (waits_left_ == 0) ++next_;
  }
}

}  // namespace qvm
