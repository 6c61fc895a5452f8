// How the PC's characters reach a terminal: as UTF-8, or, where the
// locale's character set is not UTF-8, through the terminal's line-drawing
// set (DEC special graphics, as curses' alternate character set does it,
// with the strings of the terminal's terminfo entry) with plain ASCII
// stand-ins for the rest.  Pure but for locale_charset().
#pragma once
#include <array>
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

// How a terminal reaches its line-drawing set: terminfo's enacs (sent once
// before any line), smacs and rmacs around the runs of lines, and acsc,
// which names the byte that shows each line of the DEC set there.  The
// Linux console, say, ignores G0 designations in its UTF-8 mode and
// shifts to G1 instead.
struct LineSet {
  std::string enable;
  std::string in;
  std::string out;
  std::array<char, 128> map{};  // DEC byte -> the terminal's, 0: it has none
  // Without shift strings no line is drawn: all goes out as ASCII.
  bool usable() const { return !in.empty() && !out.empty(); }
};

// The DEC set through G0, as xterm's entry names it.
const LineSet& dec_line_set();
// From a terminfo entry's strings (empty for one it lacks).
LineSet line_set_from(std::string_view enacs, std::string_view smacs, std::string_view rmacs, std::string_view acsc);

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
// in around each run of lines and out before anything else (a blank
// too: some terminals' sets map more than the lines); a line the set
// lacks goes out as its ASCII stand-in.  The arrows and block come
// from the set where its acsc names them (screen's, tmux's).  end() leaves
// the normal set.
class GlyphWriter {
 public:
  explicit GlyphWriter(Charset cs, const LineSet& lines = dec_line_set()) : cs_(cs), lines_(lines) {}
  void put(std::string& out, std::uint8_t ch);
  void end(std::string& out);

 private:
  void shift(std::string& out, bool in);
  Charset cs_;
  const LineSet& lines_;
  bool shifted_ = false;
};

}  // namespace kv::platform
