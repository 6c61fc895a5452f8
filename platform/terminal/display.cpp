#include "platform/terminal/display.h"

#include <algorithm>

namespace kv::platform {

std::string Display::draw(ScreenImage& s, int rows, int cols, const RenderStyle& style) {
  notice_shown_ = false;
  if (shown_valid_ && !frame_stale_ && s.dirty_rows == 0 && s.cur_row == drawn_row_ && s.cur_col == drawn_col_ &&
      s.cursor_shape == drawn_shape_)
    return {};
  frame_from_image(s, pointer_shown_, pointer_row_, pointer_col_, want_);
  std::string frame = render_update(want_, shown_valid_ ? &shown_ : nullptr, rows, cols, style, &sgr_);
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
  std::string note = "The screen needs a terminal of 80 x 25 or more.";
  note.resize(std::min<std::size_t>(note.size(), cols > 1 ? cols - 1 : 0));
  return note;
}

void Display::trust(const Cell* cells) {
  std::copy(cells, cells + kCells, shown_.cells);
  shown_.cur_row = -1;
  shown_.cur_col = -1;
  shown_.cursor_visible = true;
  shown_valid_ = true;
  sgr_ = -1;
  frame_stale_ = true;
}

void Display::forget() {
  shown_valid_ = false;
  sgr_ = -1;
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

}  // namespace kv::platform
