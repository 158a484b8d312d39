// Code page 437, the character set of the screen, the data files and the
// printer, and its mapping to Unicode for the terminal and the hand-over file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qvm {

// The glyph the screen shows for a CP437 byte: codes 1..31 and 127 show their
// symbols (22 "▬", 24 "↑", 25 "↓", 26 "→", 27 "←", ...), code 0 shows blank.
char32_t cp437_glyph(std::uint8_t byte);

// The text meaning of a CP437 byte: 0..127 are ASCII (control codes stay
// control codes), 128..255 their CP437 characters.
char32_t cp437_char(std::uint8_t byte);

// The CP437 byte of a Unicode character: ASCII maps to itself; the characters
// of 128..255 and the glyphs of 1..31 and 127 map to their bytes. None for a
// character CP437 does not have.
std::optional<std::uint8_t> unicode_to_cp437(char32_t ch);

// CP437 text to UTF-8 by cp437_char: an exact round trip with utf8_to_cp437
// for every byte 0..255.
std::string cp437_to_utf8(std::string_view text);
// CP437 text to UTF-8 by cp437_glyph, as the screen shows it.
std::string cp437_to_utf8_glyphs(std::string_view text);
// The UTF-8 form of one byte's glyph: the printer's character table.
std::string cp437_glyph_utf8(std::uint8_t byte);

// UTF-8 to CP437; a character CP437 does not have, or a malformed sequence,
// becomes `replacement`.
std::string utf8_to_cp437(std::string_view text, char replacement = '?');

// Decodes the UTF-8 character at `pos`, advancing `pos` past it; none (and
// `pos` unchanged) for a malformed or cut sequence.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& pos);

// Appends the UTF-8 form of one code point.
void append_utf8(std::string& out, char32_t ch);

}  // namespace qvm
