// Code page 437: the PC's 256 characters and their Unicode glyphs.
#pragma once
#include <cstdint>
#include <string_view>

namespace kv::platform {

// The Unicode code point of a code page 437 character (0x00 and 0xFF are
// blanks, 0x01-0x1F and 0x7F their picture glyphs).
char32_t cp437_to_unicode(std::uint8_t ch);

// The UTF-8 bytes that show the character; never a control byte.
std::string_view cp437_utf8(std::uint8_t ch);

// The code page 437 code typed as this code point, or -1 when it has none.
// Picture glyphs of the control codes map to nothing, so typed text never
// turns into a control key.
int unicode_to_cp437(char32_t cp);

}  // namespace kv::platform
