// Screen model operations.
#include "platform/pc/screen.h"

#include <algorithm>
#include <utility>

#include "platform/pc/cp437.h"

namespace kv::platform {

namespace {

// The writers in this file all store cells through here, so a row is marked only when one of its
// cells really changes: cell 165 lies in row 165 / 80 = 2 and sets bit 2. The index is not
// checked; callers keep it within 0 to kCells - 1.
void put_cell(ScreenImage& s, int i, Cell c) {
  if (s.cells[i] == c) return;
  s.cells[i] = c;
  s.dirty_rows |= 1u << (i / kCols);
}

void fill_cells(ScreenImage& s, int from, int to, Cell c) {
  for (int i = from; i < to; ++i) put_cell(s, i, c);
}

// Copies in ascending order, so each source cell, one row further on, is read before it is
// overwritten.
void scroll_up(ScreenImage& s, std::uint8_t attr) {
  for (int i = 0; i < kCells - kCols; ++i) put_cell(s, i, s.cells[i + kCols]);
  fill_cells(s, kCells - kCols, kCells, Cell{' ', attr});
}

// Moves only the row: the column stays, so "\n" without "\r" goes on in the same column.
void next_row(ScreenImage& s, std::uint8_t attr) {
  if (++s.cur_row >= kRows) {
    scroll_up(s, attr);
    s.cur_row = kRows - 1;
  }
}

}  // namespace

void image_clamp_cursor(ScreenImage& s) {
  s.cur_row = std::clamp<std::int32_t>(s.cur_row, 0, kRows - 1);
  s.cur_col = std::clamp<std::int32_t>(s.cur_col, 0, kCols - 1);
}

// Clamps the position it reads with, not the image, which is const here and may hold a cursor off
// the screen.
std::uint8_t image_cursor_attr(const ScreenImage& s) {
  return s.cells[std::clamp<std::int32_t>(s.cur_row, 0, kRows - 1) * kCols +
                 std::clamp<std::int32_t>(s.cur_col, 0, kCols - 1)]
      .attr;
}

void image_clear(ScreenImage& s, std::uint8_t attr) { fill_cells(s, 0, kCells, Cell{' ', attr}); }

void image_put_cells(ScreenImage& s, const Cell* cells) {
  for (int i = 0; i < kCells; ++i) put_cell(s, i, cells[i]);
}

void image_set_mode(ScreenImage& s, int mode) {
  s.mode = mode;
  image_clear(s, 0x07);
  s.cur_row = 0;
  s.cur_col = 0;
  s.cursor_shape = 2;
}

void image_write_text(ScreenImage& s, std::string_view text, std::uint8_t attr, std::string* plain) {
  image_clamp_cursor(s);
  for (char c : text) {
    const auto b = static_cast<std::uint8_t>(c);
    switch (b) {
      case '\n':
        next_row(s, attr);
        if (plain) *plain += '\n';
        break;
      case '\r':
        s.cur_col = 0;
        if (plain) *plain += '\r';
        break;
      case '\b':
        if (s.cur_col > 0) --s.cur_col;
        if (plain) *plain += '\b';
        break;
      case '\a':
        if (plain) *plain += '\a';
        break;
      default:
        put_cell(s, s.cur_row * kCols + s.cur_col, Cell{b, attr});
        if (plain) *plain += cp437_utf8(b);
        // The wrap comes as soon as column 79 is filled, not with the next character. So 80
        // characters and then "\n" leave an empty row between, and filling the bottom-right cell
        // scrolls at once.
        if (++s.cur_col >= kCols) {
          s.cur_col = 0;
          next_row(s, attr);
          if (plain) *plain += '\n';
        }
    }
  }
}

void image_run_write(ScreenImage& s, std::uint8_t ch, std::uint8_t attr, int count) {
  image_clamp_cursor(s);
  const int start = s.cur_row * kCols + s.cur_col;
  // A negative count writes nothing. From cell 1990, a count of 20 stops at 2000, so ten cells are
  // written.
  const int end = std::min(kCells, start + std::max(0, count));
  fill_cells(s, start, end, Cell{ch, attr});
}

void image_put_string(ScreenImage& s, std::string_view text, std::uint8_t attr, int col, int row) {
  if (row < 0 || row >= kRows || col < 0 || col >= kCols) return;
  int i = row * kCols + col;
  // Control bytes are not acted on here: "\n" is stored as a cell like any other byte.
  for (char c : text) {
    if (i >= kCells) break;
    put_cell(s, i++, Cell{static_cast<std::uint8_t>(c), attr});
  }
}

std::string image_plain_text(const ScreenImage& s) {
  int last = -1;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) {
      const std::uint8_t ch = s.cells[r * kCols + c].ch;
      // Codes 0 and 0xFF count as blank too, whatever their attribute. On a blank screen last
      // stays -1 and the result is empty.
      if (ch != ' ' && ch != 0 && ch != 0xFF) last = r;
    }
  std::string out;
  for (int r = 0; r <= last; ++r) {
    int end = kCols;
    // Trims from the right only: a row with "AB" in its first two columns ends at 2, and a blank
    // row above the last used one still gives its line ending.
    while (end > 0) {
      const std::uint8_t ch = s.cells[r * kCols + end - 1].ch;
      if (ch != ' ' && ch != 0 && ch != 0xFF) break;
      --end;
    }
    for (int c = 0; c < end; ++c) out += cp437_utf8(s.cells[r * kCols + c].ch);
    out += "\r\n";
  }
  return out;
}

}  // namespace kv::platform
