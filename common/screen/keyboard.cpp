#include "common/screen/keyboard.h"

#include <time.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>

#include "common/screen/console.h"
#include "common/screen/screen.h"
#include "common/values/cp437.h"

namespace qvm {

namespace {

// The monotonic clock at the resolution of the system tick: cheap enough to
// read at every look of a loop over a million records.
long long coarse_milliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

}  // namespace

Keyboard::Keyboard(Console& console, const VideoMemory& video, long poll_wait_us)
    : console_(&console),
      video_(&video),
      poll_wait_us_(poll_wait_us > 0 ? poll_wait_us : 1),
      headless_(console.headless()) {}

void Keyboard::present_if_changed() {
  if (presented_ && video_->generation() == presented_generation_) return;
  console_->present(*video_);
  presented_ = true;
  presented_generation_ = video_->generation();
}

namespace {

// A letter typed while Caps Lock is on arrives in upper case, whatever its
// case at the terminal: the terminal has already applied its own Caps Lock
// and Shift, and the forms want capitals.
Key with_caps_lock(Key key) {
  if (!key.is_extended() && key.code >= 'a' && key.code <= 'z') {
    key.code = static_cast<std::uint8_t>(key.code - 'a' + 'A');
  }
  return key;
}

}  // namespace

// Applies the lock flags to a key from the console; the Caps Lock key itself
// only switches the flag.
std::optional<Keyboard::TypedKey> Keyboard::from_console(std::optional<Key> raw) {
  if (!raw) return std::nullopt;
  if (raw->is_extended() && raw->extended == caps_lock_toggle_code) {
    caps_lock_ = !caps_lock_;
    return std::nullopt;
  }
  return TypedKey{caps_lock_ ? with_caps_lock(*raw) : *raw, *raw};
}

std::optional<Key> Keyboard::arrived(std::optional<Key> raw) {
  if (auto typed = from_console(raw)) return typed->key;
  return std::nullopt;
}

Key Keyboard::pop() {
  const Key key = buffer_.front().key;
  buffer_.pop_front();
  return key;
}

// A terminal: what was typed so far goes into the buffer, up to its 15 keys.
// Keys beyond that wait in the terminal's own input until there is room, so a
// pasted text is not cut off (a typist never gets 15 keys ahead of the
// program). A headless console types only when asked, so nothing is taken.
void Keyboard::take_typed_ahead() {
  if (console_->headless()) return;
  while (buffer_.size() < type_ahead_capacity) {
    auto raw = console_->read_key(0);
    if (!raw) break;
    if (auto key = from_console(raw)) buffer_.push_back(*key);
  }
}

std::optional<Key> Keyboard::poll() {
  busy_ = false;
  present_if_changed();
  take_typed_ahead();
  if (!buffer_.empty()) return pop();
  return arrived(console_->read_key(poll_wait_us_));
}

std::optional<Key> Keyboard::poll_for(long polls) {
  if (polls == 0) return std::nullopt;
  busy_ = false;
  present_if_changed();
  take_typed_ahead();
  if (!buffer_.empty()) return pop();
  // A key the lock flags take (Caps Lock) uses up the polls it took; the
  // rest are waited for.
  for (long left = polls;;) {
    long made = 0;
    const std::optional<Key> raw = console_->read_key_within(left, poll_wait_us_, made);
    if (auto key = arrived(raw)) return key;
    if (!raw) return std::nullopt;
    if (left > 0) {
      left -= std::clamp(made, 1L, left);
      if (left == 0) return std::nullopt;
    }
    present_if_changed();
  }
}

std::optional<Key> Keyboard::check_key() {
  // The first look of a stretch of work shows the screen at once (the
  // message that the work has begun); later ones at the interval.
  const long long now = coarse_milliseconds();
  if (!busy_ || now - last_busy_look_ms_ >= busy_look_interval_ms) {
    busy_ = true;
    last_busy_look_ms_ = now;
    present_if_changed();
    take_typed_ahead();
  }
  if (!buffer_.empty()) return pop();
  if (!headless_) return std::nullopt;
  // Mostly nothing: returned at once, the key not packed and unpacked.
  const std::optional<Key> raw = console_->read_key(0);
  if (!raw) return std::nullopt;
  return arrived(raw);
}

long Keyboard::quiet_looks(long most) {
  if (most <= 0 || !busy_ || !buffer_.empty()) return 0;
  if (coarse_milliseconds() - last_busy_look_ms_ >= busy_look_interval_ms) return 0;
  if (!headless_) return most;
  return std::min(most, console_->empty_looks_ahead());
}

void Keyboard::pass_quiet_looks(long looks) {
  if (headless_ && looks > 0) console_->pass_empty_looks(looks);
}

Key Keyboard::wait_key() {
  busy_ = false;
  present_if_changed();
  take_typed_ahead();
  if (!buffer_.empty()) return pop();
  for (;;) {
    if (auto key = arrived(console_->read_key(-1))) return *key;
    present_if_changed();
  }
}

void Keyboard::flush_keyboard() {
  // Everything typed ahead goes, the keys still waiting in the terminal too.
  buffer_.clear();
  if (console_->headless()) return;
  while (console_->read_key(0)) {
  }
}

std::vector<Key> Keyboard::pending_as_typed() const {
  std::vector<Key> keys;
  keys.reserve(buffer_.size());
  for (const TypedKey& key : buffer_) keys.push_back(key.typed);
  return keys;
}

void Keyboard::set_keyboard_locks() {
  caps_lock_ = true;
  num_lock_ = true;
}

std::vector<Key> macro_keys(std::string_view text) {
  std::vector<Key> keys;
  keys.reserve(text.size());
  for (char c : text) {
    const auto code = static_cast<std::uint8_t>(c);
    if (code >= 201 && code <= 210) {
      keys.push_back(Key::extended_key(static_cast<std::uint8_t>(code - 142)));
    } else if (code >= 211 && code <= 220) {
      keys.push_back(Key::extended_key(static_cast<std::uint8_t>(code - 91)));
    } else {
      keys.push_back(Key::character(code));
    }
  }
  return keys;
}

void Keyboard::play_macro(std::string_view text) {
  buffer_.clear();
  for (const Key& key : macro_keys(text.substr(0, std::min(text.size(), type_ahead_capacity))))
    buffer_.push_back(TypedKey{key, key});
}

// ---------------------------------------------------------------------------
// Key scripts.

namespace {

struct NamedKey {
  std::string_view name;
  Key key;
};

constexpr NamedKey named_keys[] = {
    {"enter", Key::character(key::enter)},
    {"esc", Key::character(key::esc)},
    {"tab", Key::character(key::tab)},
    {"bksp", Key::character(key::backspace)},
    {"left", Key::extended_key(key::left)},
    {"right", Key::extended_key(key::right)},
    {"up", Key::extended_key(key::up)},
    {"down", Key::extended_key(key::down)},
    {"home", Key::extended_key(key::home)},
    {"ctrl-home", Key::extended_key(key::ctrl_home)},
    {"alt-d", Key::extended_key(key::alt_d)},
    {"alt-0", Key::extended_key(key::alt_0)},
    {"alt--", Key::extended_key(key::alt_minus)},
    {"ctrl-c", Key::character(key::ctrl_c)},
    {"ctrl-d", Key::character(key::ctrl_d)},
    {"capslock", Key::extended_key(caps_lock_toggle_code)},
};

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The whole-number text after a prefix such as "chr-"; none when it is not
// all digits.
std::optional<long> number_after(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return std::nullopt;
  long value = 0;
  for (char c : name.substr(prefix.size())) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > 100000000) return std::nullopt;
  }
  return value;
}

// The item of a {name}; none for {Wait-0}.
std::optional<ScriptItem> named_item(std::string_view original) {
  const std::string name = lower(original);
  for (const NamedKey& named : named_keys) {
    if (named.name == name) return ScriptItem{named.key, 0};
  }
  if (auto f = number_after(name, "f"); f && *f >= 1 && *f <= 10)
    return ScriptItem{Key::extended_key(key::function_key(static_cast<int>(*f))), 0};
  if (auto a = number_after(name, "alt-"); a && *a >= 1 && *a <= 9)
    return ScriptItem{Key::extended_key(static_cast<std::uint8_t>(key::alt_1 + *a - 1)), 0};
  if (name.starts_with("chr-")) {
    auto code = number_after(name, "chr-");
    if (!code || *code > 255)
      throw KeyScriptError("key script: {" + std::string(original) + "} needs a code 0..255");
    return ScriptItem{Key::character(static_cast<std::uint8_t>(*code)), 0};
  }
  if (name.starts_with("wait-")) {
    auto polls = number_after(name, "wait-");
    if (!polls)
      throw KeyScriptError("key script: {" + std::string(original) + "} needs a number of polls");
    if (*polls == 0) return std::nullopt;
    return ScriptItem{Key{}, *polls};
  }
  throw KeyScriptError("key script: unknown key name {" + std::string(original) + "}");
}

}  // namespace

std::vector<ScriptItem> parse_key_script(std::string_view script) {
  std::vector<ScriptItem> items;
  bool busy_next = false;  // a {Busy} waits for the key it marks
  const auto add = [&](ScriptItem item) {
    if (busy_next && item.wait > 0)
      throw KeyScriptError("key script: {Busy} must stand right before a key, not a {Wait-N}");
    item.busy = busy_next;
    busy_next = false;
    items.push_back(item);
  };
  std::size_t pos = 0;
  while (pos < script.size()) {
    const char c = script[pos];
    if (c == '\n' || c == '\r') {
      ++pos;
      continue;
    }
    if (c == '{') {
      if (pos + 1 < script.size() && script[pos + 1] == '{') {
        add(ScriptItem{Key::character('{'), 0});
        pos += 2;
        continue;
      }
      const std::size_t close = script.find('}', pos + 1);
      if (close == std::string_view::npos)
        throw KeyScriptError("key script: \"{\" without \"}\" at position " +
                             std::to_string(pos + 1) + " (write {{ for a \"{\")");
      if (close == pos + 1)
        throw KeyScriptError("key script: empty key name {} at position " +
                             std::to_string(pos + 1));
      const std::string_view name = script.substr(pos + 1, close - pos - 1);
      if (lower(name) == "busy") {
        busy_next = true;
      } else if (auto item = named_item(name)) {
        add(*item);
      }
      pos = close + 1;
      continue;
    }
    const std::size_t start = pos;
    const auto ch = decode_utf8(script, pos);
    if (!ch)
      throw KeyScriptError("key script: malformed UTF-8 at position " + std::to_string(start + 1));
    const auto byte = unicode_to_cp437(*ch);
    if (!byte)
      throw KeyScriptError("key script: \"" + std::string(script.substr(start, pos - start)) +
                           "\" is not in code page 437");
    add(ScriptItem{Key::character(*byte), 0});
  }
  if (busy_next) throw KeyScriptError("key script: {Busy} at the end, with no key after it");
  return items;
}

std::string key_script_text(const std::vector<ScriptItem>& items) {
  std::string text;
  for (const ScriptItem& item : items) {
    if (item.wait > 0) {
      text += "{Wait-" + std::to_string(item.wait) + "}";
      continue;
    }
    if (item.busy) text += "{Busy}";
    const Key key = item.key;
    if (!key.is_extended() && key.code == '{') {
      text += "{{";
      continue;
    }
    if (!key.is_extended() && key.code >= 32 && key.code < 127) {
      text += static_cast<char>(key.code);
      continue;
    }
    const auto named = std::find_if(std::begin(named_keys), std::end(named_keys),
                                    [&](const NamedKey& n) { return n.key == key; });
    if (named != std::end(named_keys)) {
      text += "{" + std::string(named->name) + "}";
    } else if (!key.is_extended()) {
      text += "{Chr-" + std::to_string(key.code) + "}";
    } else if (key.extended >= key::f1 && key.extended <= key::f10) {
      text += "{F" + std::to_string(key.extended - key::f1 + 1) + "}";
    } else if (key.extended >= key::alt_1 && key.extended < key::alt_0) {
      text += "{Alt-" + std::to_string(key.extended - key::alt_1 + 1) + "}";
    } else {
      throw KeyScriptError("key script: extended key " + std::to_string(key.extended) +
                           " has no name");
    }
  }
  return text;
}

}  // namespace qvm
