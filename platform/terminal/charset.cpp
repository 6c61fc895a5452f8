// Output without UTF-8: the line-drawing set and the ASCII stand-ins.
#include "platform/terminal/charset.h"

#include <langinfo.h>

#include <array>
#include <clocale>
#include <cstdlib>
#include <optional>

#include "platform/pc/cp437.h"

namespace kv::platform {

namespace {

// Every code page 437 character that is not ASCII, sixteen to a row: the
// byte that stands for it, and in the second string the set it is shown
// from: 'd' the line-drawing set (DEC special graphics), '.' ASCII.  Lines
// and boxes are the line-drawing set's own (double lines as single ones);
// shades and blocks its checkerboard, scan lines and bar, or '#'; the
// glyphs it has (◆ £ π ° ± ≤ ≥ ·) from it; the rest a look-alike letter
// or sign.
struct Row {
  std::string_view bytes;
  std::string_view sets;
};
constexpr Row kLowRows[2] = {
    // blank ☺ ☻ ♥ ♦ ♣ ♠ • ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼
    {" @@*`**o#o#oodd*", "....d..........."},
    // ► ◄ ↕ ‼ ¶ § ▬ ↨ ↑ ↓ → ← ∟ ↔ ▲ ▼
    {"><|!PS-|^v><m-^v", "............d..."},
};
constexpr Row kHouse = {"^", "."};  // 0x7F ⌂
constexpr Row kHighRows[8] = {
    // Ç ü é â ä à å ç ê ë è ï î ì Ä Å
    {"CueaaaaceeeiiiAA", "................"},
    // É æ Æ ô ö ò û ù ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    {"EaAooouuyOUc}YPf", "............d..."},
    // á í ó ú ñ Ñ ª º ¿ ⌐ ¬ ½ ¼ ¡ « »
    {"aiounNao?--%%!<>", "................"},
    // ░ ▒ ▓ │ ┤ ╡ ╢ ╖ ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐
    {"aaaxuuukkuxkjjjk", "dddddddddddddddd"},
    // └ ┴ ┬ ├ ─ ┼ ╞ ╟ ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧
    {"mvwtqnttmlvwtqnv", "dddddddddddddddd"},
    // ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫ ╪ ┘ ┌ █ ▄ ▌ ▐ ▀
    {"vwwmmllnnjl#sxxo", "ddddddddddd.dddd"},
    // α ß Γ π Σ σ µ τ Φ Θ Ω δ ∞ φ ε ∩
    {"aBG{EsutOOOd8oen", "...d............"},
    // ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈ ° ∙ · √ ⁿ ² ■ no-break space
    {"=gzy||/~f~~vn2# ", ".ddd....ddd....."},
};

constexpr Glyph from_row(const Row& r, std::size_t i) { return Glyph{r.bytes[i], r.sets[i] == 'd'}; }

constexpr std::array<Glyph, 256> make_glyphs() {
  std::array<Glyph, 256> g{};
  for (std::size_t i = 0; i < 256; ++i) {
    if (i < 0x20)
      g[i] = from_row(kLowRows[i / 16], i % 16);
    else if (i < 0x7F)
      g[i] = Glyph{static_cast<char>(i), false};
    else if (i == 0x7F)
      g[i] = from_row(kHouse, 0);
    else
      g[i] = from_row(kHighRows[(i - 0x80) / 16], i % 16);
  }
  return g;
}

constexpr std::array<Glyph, 256> kGlyphs = make_glyphs();

constexpr bool table_sound() {
  for (const Row& r : kLowRows)
    if (r.bytes.size() != 16 || r.sets.size() != 16) return false;
  for (const Row& r : kHighRows)
    if (r.bytes.size() != 16 || r.sets.size() != 16) return false;
  for (const Glyph& g : kGlyphs) {
    if (g.byte < 0x20 || g.byte > 0x7E) return false;
    // The line-drawing set differs from ASCII only from 0x5F on.
    if (g.line_drawing && g.byte < 0x5F) return false;
  }
  return true;
}
static_assert(table_sound());

// The glyphs curses names beyond the DEC set's (arrows, block), which only
// some entries' acsc offer: there they come from the set, elsewhere as the
// table above has them.  (Its board, 'h', is left out: a multiplexer
// passes it to an outer terminal whose DEC set shows it as a newline sign.)
constexpr char beyond_dec(std::uint8_t ch) {
  switch (ch) {
    case 0x18: return '-';  // ↑
    case 0x19: return '.';  // ↓
    case 0x1A: return '+';  // →
    case 0x1B: return ',';  // ←
    case 0xDB: return '0';  // █
    default: return 0;
  }
}

// A byte of the line-drawing set as plain ASCII.
constexpr char dec_as_ascii(char b) {
  switch (b) {
    case '`': return '*';  // ◆
    case 'a': return '#';  // ▒
    case 'f': return 'o';  // °
    case 'g': return '+';  // ±
    case 'o': return '-';  // ⎺ (upper half)
    case 'q': return '-';
    case 's': return '_';  // ⎽ (lower half)
    case 'x': return '|';
    case 'y': return '<';  // ≤
    case 'z': return '>';  // ≥
    case '{': return 'n';  // π
    case '}': return 'L';  // £
    case '~': return '.';  // ·
    default: return '+';   // corners, tees and the cross
  }
}

// Whether `lower` occurs in `s`, ignoring case.
bool contains_nocase(std::string_view s, std::string_view lower) {
  if (lower.size() > s.size()) return false;
  for (std::size_t i = 0; i + lower.size() <= s.size(); ++i) {
    bool same = true;
    for (std::size_t j = 0; j < lower.size() && same; ++j) {
      char c = s[i + j];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == lower[j];
    }
    if (same) return true;
  }
  return false;
}

bool names_utf8(std::string_view s) { return contains_nocase(s, "utf-8") || contains_nocase(s, "utf8"); }

// The code page 437 code shown as this code point, -1 for none.
int code_of(char32_t cp) {
  if (cp == 0xA0) return ' ';
  for (int i = 1; i < 256; ++i)
    if (cp437_to_unicode(static_cast<std::uint8_t>(i)) == cp) return i;
  return -1;
}

// What KORVANE_UTF8 says, when it says "1" or "0".
std::optional<Charset> overridden(const char* override_value) {
  const std::string_view v = override_value ? override_value : "";
  if (v == "1") return Charset::Utf8;
  if (v == "0") return Charset::LineDrawing;
  return std::nullopt;
}

}  // namespace

Charset choose_charset(const char* override_value, std::string_view codeset, std::string_view locale_name) {
  if (const std::optional<Charset> c = overridden(override_value)) return *c;
  if (!codeset.empty()) return names_utf8(codeset) ? Charset::Utf8 : Charset::LineDrawing;
  return names_utf8(locale_name) ? Charset::Utf8 : Charset::LineDrawing;
}

bool name_settles_charset(std::string_view locale_name) {
  return locale_name.empty() || locale_name == "C" || locale_name == "POSIX" || names_utf8(locale_name);
}

Charset locale_charset() {
  // The name setlocale(LC_CTYPE, "") goes by.
  std::string_view name;
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) {
      name = v;
      break;
    }
  }
  const char* override_value = std::getenv(kUtf8Var);
  // Loading a locale costs about as much as the rest of a menu's start.
  if (overridden(override_value) || name_settles_charset(name)) return choose_charset(override_value, {}, name);

  // setlocale(LC_CTYPE, "") then nl_langinfo(CODESET), with the program's
  // own locale put back after.  (newlocale and nl_langinfo_l would leave
  // it alone, but a statically linked glibc answers them with ASCII.)
  std::string codeset;
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string before = current ? current : "C";
  if (std::setlocale(LC_CTYPE, "")) {
    if (const char* c = ::nl_langinfo(CODESET)) codeset = c;
  }
  std::setlocale(LC_CTYPE, before.c_str());
  return choose_charset(override_value, codeset, name);
}

Glyph dec_glyph(std::uint8_t ch) { return kGlyphs[ch]; }

char ascii_glyph(std::uint8_t ch) {
  const Glyph g = kGlyphs[ch];
  return g.line_drawing ? dec_as_ascii(g.byte) : g.byte;
}

std::string ascii_text(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    const int len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    char32_t cp = len == 4 ? (b & 0x07u) : len == 3 ? (b & 0x0Fu) : (b & 0x1Fu);
    bool ok = len > 1 && i + static_cast<std::size_t>(len) <= utf8.size();
    for (int k = 1; ok && k < len; ++k) {
      const auto c = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
      ok = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3Fu);
    }
    const int code = ok ? code_of(cp) : -1;
    out += code < 0 ? '?' : ascii_glyph(static_cast<std::uint8_t>(code));
    i += ok ? static_cast<std::size_t>(len) : 1;
  }
  return out;
}

const LineSet& dec_line_set() {
  static const LineSet dec = [] {
    LineSet s;
    s.in = kLineDrawingIn;
    s.out = kLineDrawingOut;
    for (const Glyph& g : kGlyphs)
      if (g.line_drawing) s.map[static_cast<unsigned char>(g.byte)] = g.byte;
    return s;
  }();
  return dec;
}

LineSet line_set_from(std::string_view enacs, std::string_view smacs, std::string_view rmacs, std::string_view acsc) {
  LineSet s;
  s.enable = enacs;
  s.in = smacs;
  s.out = rmacs;
  // Pairs: the DEC byte, then the byte the terminal shows it for.
  for (std::size_t i = 0; i + 1 < acsc.size(); i += 2) {
    const auto dec = static_cast<unsigned char>(acsc[i]);
    const auto mine = static_cast<unsigned char>(acsc[i + 1]);
    if (dec < 0x80 && mine > 0x20 && mine < 0x7F) s.map[dec] = static_cast<char>(mine);
  }
  if (!s.usable()) s.map = {};
  return s;
}

void GlyphWriter::shift(std::string& out, bool in) {
  if (in == shifted_) return;
  out += in ? lines_.in : lines_.out;
  shifted_ = in;
}

void GlyphWriter::put(std::string& out, std::uint8_t ch) {
  if (cs_ == Charset::Utf8) {
    out += cp437_utf8(ch);
    return;
  }
  const Glyph g = kGlyphs[ch];
  char mine = g.line_drawing ? lines_.map[static_cast<unsigned char>(g.byte)] : 0;
  if (const char named = beyond_dec(ch); named != 0 && lines_.map[static_cast<unsigned char>(named)] != 0) {
    mine = lines_.map[static_cast<unsigned char>(named)];
  }
  shift(out, mine != 0);
  out += mine != 0 ? mine : g.line_drawing ? dec_as_ascii(g.byte) : g.byte;
}

void GlyphWriter::end(std::string& out) { shift(out, false); }

}  // namespace kv::platform
