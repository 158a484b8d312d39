// A report line built in place (LineBuffer), and the copies and fills of
// the few bytes a column of it takes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace qvm {

// Copies and fills of the few bytes a column of a report line takes, in
// word moves without a library call (a call costs more than the move);
// longer runs go to memcpy and memset.
// 17 to 32 bytes in two 16-byte moves, from the front and from the back,
// overlapping in the middle.
[[gnu::always_inline]] inline void copy_17_to_32(char* to, const char* from,
                                                 std::size_t count) noexcept {
  char front[16];
  char back[16];
  std::memcpy(front, from, sizeof front);
  std::memcpy(back, from + count - sizeof back, sizeof back);
  std::memcpy(to, front, sizeof front);
  std::memcpy(to + count - sizeof back, back, sizeof back);
}

inline void copy_short(char* to, const char* from, std::size_t count) noexcept {
  auto load = [](const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
  };
  auto store = [](char* at, std::uint64_t word) { std::memcpy(at, &word, sizeof word); };
  if (count >= 8) {
    // Words from the front and from the back, overlapping in the middle.
    if (count <= 16) {
      const std::uint64_t front = load(from);
      const std::uint64_t back = load(from + count - 8);
      store(to, front);
      store(to + count - 8, back);
    } else if (count <= 32) {
      copy_17_to_32(to, from, count);
    } else {
      std::memcpy(to, from, count);
    }
    return;
  }
  if (count >= 4) {
    std::uint32_t front;
    std::uint32_t back;
    std::memcpy(&front, from, 4);
    std::memcpy(&back, from + count - 4, 4);
    std::memcpy(to, &front, 4);
    std::memcpy(to + count - 4, &back, 4);
    return;
  }
  if (count > 0) {
    to[0] = from[0];
    to[count / 2] = from[count / 2];
    to[count - 1] = from[count - 1];
  }
}

inline void fill_short(char* to, char c, std::size_t count) noexcept {
  if (count > 32) {
    std::memset(to, c, count);
    return;
  }
  const std::uint64_t word = 0x0101010101010101ULL * static_cast<unsigned char>(c);
  if (count >= 8) {
    for (std::size_t k = 0; k + 8 < count; k += 8) std::memcpy(to + k, &word, 8);
    std::memcpy(to + count - 8, &word, 8);
    return;
  }
  for (std::size_t k = 0; k < count; ++k) to[k] = c;
}

// A report line built in place: bytes go straight into a buffer that grows
// when a write needs more room, and stays allocated from line to line.
//
// A writer whose lines share most of their bytes may leave its mark on the
// line it wrote (keep_for): its next line then starts from these bytes and
// rewrites only the places that change (kept_bytes). Every other change of
// the line (clear, room, cut_to) takes the mark away, so a line another
// writer touched is never taken for one's own.
class LineBuffer {
 public:
  void clear() noexcept {
    size_ = 0;
    kept_for_ = 0;
  }
  // Where `count` more bytes go; advance() takes them into the line.
  char* room(std::size_t count) {
    kept_for_ = 0;
    if (bytes_.size() - size_ < count) grow(count);
    return bytes_.data() + size_;
  }
  void advance(std::size_t count) noexcept { size_ += count; }
  // The line cut to its first `size` bytes (no more than it holds).
  void cut_to(std::size_t size) noexcept {
    kept_for_ = 0;
    size_ = std::min(size, size_);
  }
  // The mark of writer `writer` (not 0) on the line as it stands, and
  // whether the line still carries it.
  void keep_for(std::uint64_t writer) noexcept { kept_for_ = writer; }
  bool kept_for(std::uint64_t writer) const noexcept { return kept_for_ == writer; }
  // The bytes of a line its writer kept, to be rewritten in place.
  char* kept_bytes() noexcept { return bytes_.data(); }
  void append(std::string_view text) {
    copy_short(room(text.size()), text.data(), text.size());
    size_ += text.size();
  }
  void append(std::size_t count, char c) {
    fill_short(room(count), c, count);
    size_ += count;
  }
  std::string_view view() const noexcept { return {bytes_.data(), size_}; }
  std::size_t size() const noexcept { return size_; }

 private:
  void grow(std::size_t count);

  std::string bytes_;
  std::size_t size_ = 0;
  std::uint64_t kept_for_ = 0;  // the writer whose mark the line carries; 0 for none
};

}  // namespace qvm
