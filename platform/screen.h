// The PC text screen as a model of cells, the operations that write it,
// and the renderer that turns it into terminal bytes.  Pure: nothing here
// touches a terminal, so all of it tests without one.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/charset.h"

namespace kv::platform {

constexpr int kRows = 25;
constexpr int kCols = 80;
constexpr int kCells = kRows * kCols;
constexpr int kModeText3 = 3;
// The mode that stands for the terminal's own screen (the one a program
// finds when a shell started it).  Its contents are unknown to us.
constexpr int kModeTerminal = 0xFF;

struct Cell {
  std::uint8_t ch;
  std::uint8_t attr;
  bool operator==(const Cell& o) const { return ch == o.ch && attr == o.attr; }
  bool operator!=(const Cell& o) const { return !(*this == o); }
};

// The screen as all programs of the system see it.  Plain data, so that
// it can live in memory shared with the programs a program starts.
struct ScreenImage {
  std::uint32_t magic;
  std::uint32_t size;       // sizeof(ScreenImage), to refuse a foreign layout
  std::uint64_t terminal;   // device of the terminal shown, 0 for none
  std::int32_t mode;        // kModeText3 or the terminal's own screen
  std::int32_t cur_row;
  std::int32_t cur_col;
  std::int32_t cursor_shape;  // 0 hidden, otherwise shown
  // Bit r set: a cell of row r changed since the terminal layer last
  // drew the screen (the writers below set it only for a real change).
  std::uint32_t dirty_rows;
  Cell cells[kCells];
};

constexpr std::uint32_t kAllRows = (1u << kRows) - 1;

// Copies a whole screen in, marking only the rows that changed.
void image_put_cells(ScreenImage& s, const Cell* cells);

// Sets a video mode: every cell blank in light gray on black, cursor home
// and shown.
void image_set_mode(ScreenImage& s, int mode);
void image_clear(ScreenImage& s, std::uint8_t attr);

// Puts the cursor back on the screen: an image shared with other programs
// may hold anything.
void image_clamp_cursor(ScreenImage& s);
// The attribute of the cell under the cursor.
std::uint8_t image_cursor_attr(const ScreenImage& s);

// Writes text at the cursor as the PC console does: "\n" down a row,
// "\r" to column 0, "\b" one column back, "\a" the bell; other bytes are
// characters.  Text wraps at the last column; a row below the last one
// scrolls the screen up, the new row blank in `attr`.  When `plain` is
// given, the text is appended there as plain lines: UTF-8 glyphs and the
// controls "\n" (also at every wrap), "\r", "\b" and "\a".
void image_write_text(ScreenImage& s, std::string_view text, std::uint8_t attr, std::string* plain);

// `count` cells of `ch` in `attr` from the cursor on, clipped at the last
// cell of the screen; the cursor stays.
void image_run_write(ScreenImage& s, std::uint8_t ch, std::uint8_t attr, int count);

// Text put from row, col on (continuing on the next rows, clipped at the
// last cell); the cursor stays.  Nothing when the position is off screen.
void image_put_string(ScreenImage& s, std::string_view text, std::uint8_t attr, int col, int row);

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

// How a terminal shows characters and colours: the charset, and whether it
// has colours (without, an attribute whose background is not black shows
// in reverse video, so the bar on the menu's coloured field still shows).
struct RenderStyle {
  Charset charset = Charset::Utf8;
  bool colour = true;
  bool bce = false;  // erased cells take the colours set (terminfo's bce)
  bool ech = false;  // erases characters in place (ECH)
  bool rep = false;  // repeats the last character (REP)
};

// The SGR sequence for an attribute on a terminal without colours:
// reverse video for a background other than black, 0x80 blink.
std::string mono_sgr(std::uint8_t attr);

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
// `sgr`, when given, is the attribute the terminal's colours show (-1
// unknown), and is left as the frame leaves them.
std::string render_frame(const Frame& want, const Frame* shown, int term_rows, int term_cols,
                         const RenderStyle& style = {}, int* sgr = nullptr);

// One update of the terminal: render_frame's bytes, bracketed as one
// synchronized update (so that terminals that know the mode never show
// half a frame) unless the cells changed make one short run on one row,
// which reaches the terminal whole: the clock's seconds cost no brackets.
constexpr int kUnbracketedRun = 8;
std::string render_update(const Frame& want, const Frame* shown, int term_rows, int term_cols,
                          const RenderStyle& style = {}, int* sgr = nullptr);

// One frame of a screen with the pointer drawn at row, col (foreground
// and background of that cell swapped) when `pointer` is set.
void frame_from_image(const ScreenImage& s, bool pointer, int prow, int pcol, Frame& out);

// The screen's text as plain lines (UTF-8, trailing blanks dropped, up to
// the last row that is not blank), each line ending in "\r\n".
std::string image_plain_text(const ScreenImage& s);

}  // namespace kv::platform
