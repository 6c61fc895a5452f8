// The renderer: turns screens of the PC model into terminal bytes, only
// the cells that changed.  Pure: it writes to strings, never to a terminal.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pc/screen.h"
#include "platform/terminal/charset.h"

namespace kv::platform {

// One screen as the renderer draws it: the cells and where the cursor is
// and whether it shows (render_frame turns it into terminal bytes).
struct Frame {
  Cell cells[kCells];
  int cur_row = 0;
  int cur_col = 0;
  bool cursor_visible = true;
};

// The SGR sequence that shows an attribute with explicit colours:
// foreground 0-7 as 30-37, 8-15 as 90-97, background as 40-47, 0x80 blink.
std::string attr_sgr(std::uint8_t attr);

// Which colours the sixteen PC colours go out as: the terminal's own
// sixteen (its theme decides how they look), the nearest of the 256-colour
// cube and grey ramp, or the VGA values themselves in direct colour.
enum class Palette : std::uint8_t { Terminal, Indexed256, Direct };

// The SGR sequence for an attribute in a palette (attr_sgr for Terminal).
std::string palette_sgr(std::uint8_t attr, Palette palette);

// The cursor's relative moves a terminal has (terminfo's cub1 as a
// backspace, cr as a carriage return, cub, cuf, cuu, cud, hpa, vpa), each
// written in its ECMA-48 form; without them every move is a CUP.
struct CursorMoves {
  bool bs = false;
  bool cr = false;
  bool cub = false;
  bool cuf = false;
  bool cuu = false;
  bool cud = false;
  bool hpa = false;
  bool vpa = false;
};
// All of them, as xterm's entry has them.
constexpr CursorMoves kAllMoves{true, true, true, true, true, true, true, true};

// How a terminal shows characters and colours: the charset, and whether it
// has colours (without, an attribute whose background is not black shows
// in reverse video, so the bar on the menu's coloured field still shows).
struct RenderStyle {
  Charset charset = Charset::Utf8;
  bool colour = true;
  bool bce = false;  // erased cells take the colours set (terminfo's bce)
  bool ech = false;  // erases characters in place (ECH)
  bool rep = false;  // repeats the last character (REP)
  Palette palette = Palette::Terminal;
  LineSet line_set = dec_line_set();  // the line-drawing set outside UTF-8
  // Erased cells keep a bright foreground (the Linux console's take the
  // normal intensity: there a blank in one is written, not erased).
  bool erase_bright = true;
  CursorMoves moves{};  // the relative moves the entry has
};

// The SGR sequence for an attribute on a terminal without colours:
// reverse video for a background other than black, 0x80 blink.
std::string mono_sgr(std::uint8_t attr);

// An attribute's SGR sequence as `style` shows it: in its palette, or in
// reverse video where the terminal has no colours.
std::string style_sgr(std::uint8_t attr, const RenderStyle& style);
// Every attribute back to the terminal's default.
constexpr std::string_view kSgrReset = "\x1b[0m";

// What the frames drawn so far left the terminal with, carried to the
// next: where its cursor stands (the hidden one too) and the colours it
// writes in.  Unknown (the default) whenever anything else may have
// written the terminal.
constexpr int kSgrDefault = 0x100;  // the colours after an SGR reset
struct RenderState {
  int row = -1;   // -1: unknown
  int col = -1;
  int attr = -1;  // an attribute, kSgrDefault, or -1 unknown
};

// The SGR sequence that changes the colours from `from` (a RenderState's
// attr) to `to`: only the parameters that change where that is shorter
// than setting all anew, all anew where something is switched off;
// nothing where `to` shows as `from` does.
std::string sgr_change(int from, std::uint8_t to, const RenderStyle& style);

// The shortest bytes that take the cursor from row0, col0 (-1: unknown)
// to row, col with the moves the terminal has.
std::string cursor_move(int row0, int col0, int row, int col, const CursorMoves& moves);

// The bytes that turn a terminal showing `shown` into one showing `want`,
// for a terminal of term_rows x term_cols with autowrap off; `shown` null
// means a full repaint (the terminal cleared first: where erased cells take
// the colours set, the screen's 80 x 25 in those of its commonest blank,
// whose cells then need no writing; a screen that differs in most of its
// cells is drawn so too when that is shorter).  Only changed cells
// are written (where the terminal repeats characters, a run of one ASCII
// cell as one and a count, unchanged cells in it included), and the screen
// never scrolls.  The frame starts and ends
// with the ASCII set in G0.
// `state`, when given, is what the terminal was left with, and is left
// as the frame leaves it.
std::string render_frame(const Frame& want, const Frame* shown, int term_rows, int term_cols,
                         const RenderStyle& style = {}, RenderState* state = nullptr);

// One update of the terminal: render_frame's bytes, bracketed as one
// synchronized update (so that terminals that know the mode never show
// half a frame) unless the cells changed make one short run on one row,
// which reaches the terminal whole: the clock's seconds cost no brackets.
constexpr int kUnbracketedRun = 8;
std::string render_update(const Frame& want, const Frame* shown, int term_rows, int term_cols,
                          const RenderStyle& style = {}, RenderState* state = nullptr);

// One frame of a screen with the pointer drawn at row, col (foreground
// and background of that cell swapped) when `pointer` is set.
void frame_from_image(const ScreenImage& s, bool pointer, int prow, int pcol, Frame& out);

}  // namespace kv::platform
