// The PC text screen as a model of cells and the operations that write
// it, as video memory holds it.  Pure: no terminal in it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>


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

// The screen's text as plain lines (UTF-8, trailing blanks dropped, up to
// the last row that is not blank), each line ending in "\r\n".
std::string image_plain_text(const ScreenImage& s);

}  // namespace kv::platform
