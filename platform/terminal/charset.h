// How the PC's characters reach a terminal: as UTF-8, or, where the
// locale's character set is not UTF-8, through the terminal's line-drawing
// set (DEC special graphics, as curses' alternate character set does it)
// with plain ASCII stand-ins for the rest.  Pure but for locale_charset().
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kv::platform {

enum class Charset : std::uint8_t { Utf8, LineDrawing };

// Environment variable that overrides the locale: "1" UTF-8, "0" not.
constexpr const char* kUtf8Var = "KORVANE_UTF8";

// The choice: the override when it is "0" or "1"; otherwise the locale's
// codeset (as nl_langinfo(CODESET) names it), or, when the locale asked
// for could not be loaded (codeset empty), the name it was asked by.
Charset choose_charset(const char* override_value, std::string_view codeset, std::string_view locale_name);

// Whether the locale's name settles the choice without loading it: a name
// that says UTF-8 has that codeset (and one that cannot be loaded is taken
// by its name anyway), and "C", "POSIX" or none is ASCII.
bool name_settles_charset(std::string_view locale_name);

// This process's choice, from its environment and LC_CTYPE locale.
Charset locale_charset();

// G0 designations: the line-drawing set in, ASCII back.
constexpr std::string_view kLineDrawingIn = "\x1b(0";
constexpr std::string_view kLineDrawingOut = "\x1b(B";

// A code page 437 character without UTF-8: one byte, shown from the
// line-drawing set when `line_drawing`, else plain ASCII.  Always a byte
// from 0x20 to 0x7E.
struct Glyph {
  char byte;
  bool line_drawing;
};
Glyph dec_glyph(std::uint8_t ch);

// The character as plain ASCII alone (for text that goes out as lines,
// where no set is shifted): lines as '-' and '|', corners as '+'.
char ascii_glyph(std::uint8_t ch);

// Text of code page 437 glyphs in UTF-8 (as the screen's plain lines are
// made) as plain ASCII; controls are kept, a glyph it does not know is '?'.
std::string ascii_text(std::string_view utf8);

// Writes characters one by one in a charset, shifting the line-drawing set
// in and out around its runs; end() leaves the ASCII set in G0.
class GlyphWriter {
 public:
  explicit GlyphWriter(Charset cs) : cs_(cs) {}
  void put(std::string& out, std::uint8_t ch);
  void end(std::string& out);

 private:
  Charset cs_;
  bool shifted_ = false;
};

}  // namespace kv::platform
