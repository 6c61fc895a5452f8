#include "platform/terminal/display.h"

#include <algorithm>
#include <string_view>

namespace kv::platform {

namespace {

// Lines, shades, blocks and blanks: what a row may hold and still be left out.
constexpr bool no_text(std::uint8_t ch) {
  return ch == ' ' || ch == 0 || ch == 0xFF || (ch >= 0xB0 && ch <= 0xDF);
}

bool row_holds_text(const Frame& f, int row) {
  if (f.cursor_visible && f.cur_row == row) return true;
  for (int c = 0; c < kCols; ++c)
    if (!no_text(f.cells[row * kCols + c].ch)) return true;
  return false;
}

}  // namespace

int fewest_rows(const char* setting) {
  return setting != nullptr && std::string_view(setting) == "24" ? kRows - 1 : kRows;
}

int row_to_leave_out(const Frame& f, int previous) {
  if (previous >= 0 && previous < kRows && !row_holds_text(f, previous)) return previous;
  for (int r = kRows - 1; r >= 0; --r)
    if (!row_holds_text(f, r)) return r;
  return kRows - 1;
}

void leave_out_row(Frame& f, int row) {
  std::copy(f.cells + (row + 1) * kCols, f.cells + kCells, f.cells + row * kCols);
  std::fill(f.cells + (kRows - 1) * kCols, f.cells + kCells, Cell{' ', 0x07});
  if (f.cur_row == row) f.cursor_visible = false;
  if (f.cur_row > row) --f.cur_row;
}

int screen_row(int term_row, int left_out) { return left_out >= 0 && term_row >= left_out ? term_row + 1 : term_row; }

int terminal_row(int screen_row, int left_out) {
  if (left_out < 0 || screen_row < left_out) return screen_row;
  return screen_row == left_out ? -1 : screen_row - 1;
}

std::string Display::draw(ScreenImage& s, int rows, int cols, const RenderStyle& style) {
  notice_shown_ = false;
  if (shown_valid_ && !frame_stale_ && s.dirty_rows == 0 && s.cur_row == drawn_row_ && s.cur_col == drawn_col_ &&
      s.cursor_shape == drawn_shape_)
    return {};
  frame_from_image(s, pointer_shown_, pointer_row_, pointer_col_, want_);
  left_out_ = -1;
  if (rows < kRows) {
    left_out_ = row_to_leave_out(want_, left_out_kept_);
    left_out_kept_ = left_out_;
    leave_out_row(want_, left_out_);
  }
  std::string frame = render_update(want_, shown_valid_ ? &shown_ : nullptr, rows, cols, style, &state_);
  s.dirty_rows = 0;
  frame_stale_ = false;
  drawn_row_ = s.cur_row;
  drawn_col_ = s.cur_col;
  drawn_shape_ = s.cursor_shape;
  shown_ = want_;
  shown_valid_ = true;
  return frame;
}

std::optional<std::string> Display::notice(int cols) {
  forget();
  if (notice_shown_) return std::nullopt;
  notice_shown_ = true;
  std::string note = "The screen needs a terminal of 80 x " + std::to_string(rows_needed_) + " or more.";
  note.resize(std::min<std::size_t>(note.size(), cols > 1 ? cols - 1 : 0));
  return note;
}

void Display::trust(const Cell* cells) {
  std::copy(cells, cells + kCells, shown_.cells);
  shown_.cur_row = -1;
  shown_.cur_col = -1;
  shown_.cursor_visible = true;
  shown_valid_ = true;
  state_ = {};
  frame_stale_ = true;
}

void Display::forget() {
  shown_valid_ = false;
  state_ = {};
  frame_stale_ = true;
}

void Display::resized() {
  forget();
  notice_shown_ = false;
}

void Display::pointer(bool shown, int row, int col) {
  if (shown != pointer_shown_ || (shown && (row != pointer_row_ || col != pointer_col_))) frame_stale_ = true;
  pointer_shown_ = shown;
  pointer_row_ = row;
  pointer_col_ = col;
}

std::string Display::move_cursor(int row, int col, const RenderStyle& style) {
  std::string out = cursor_move(state_.row, state_.col, row, col, style.moves);
  state_.row = row;
  state_.col = col;
  return out;
}

}  // namespace kv::platform
