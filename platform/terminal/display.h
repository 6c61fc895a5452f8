// What the terminal's text screen shows, and the frames that bring it to
// what the screen image wants.  No terminal here: the bytes go to whoever
// asks, so it tests on an emulator.
#pragma once
#include <optional>
#include <string>

#include "platform/pc/screen.h"
#include "platform/terminal/render.h"

namespace kv::platform {

// The fewest rows the text screen is drawn on: 25, or 24 where
// KORVANE_ROWS=24 says so (a terminal of 80 x 24 then shows the screen
// with one row left out).
constexpr const char* kRowsVar = "KORVANE_ROWS";
int fewest_rows(const char* setting);

// On a terminal one row short, the row of the screen left out: one that
// holds no text (only lines, shades and blanks, and not the visible
// cursor), `previous` while it still holds none, else the lowest such
// row; the last row when every row holds text.
int row_to_leave_out(const Frame& f, int previous);
// The frame as a terminal shows it with `row` left out: the rows below
// it one up.
void leave_out_row(Frame& f, int row);
// A row of the terminal as a row of the screen, and back (-1: not shown),
// with `left_out` left out (-1: none).
int screen_row(int term_row, int left_out);
int terminal_row(int screen_row, int left_out);

class Display {
 public:
  // The bytes that bring a terminal of rows x cols to the image, the
  // pointer drawn over it; none when nothing changed since the last frame.
  // The image's changed rows count as drawn.
  std::string draw(ScreenImage& s, int rows, int cols, const RenderStyle& style);
  // The text screen does not fit a terminal `cols` wide: the notice that
  // stands in its place, naming the size it needs, the first time;
  // nothing while it shows.
  std::optional<std::string> notice(int cols);
  // The fewest rows the screen is drawn on, which the notice names.
  void set_rows_needed(int rows) { rows_needed_ = rows; }

  // The terminal shows these cells; where its cursor is, and its colours,
  // are not known.
  void trust(const Cell* cells);
  // What the terminal shows is not known: the next frame is drawn whole.
  void forget();
  // The terminal changed size: the notice too is drawn again.
  void resized();
  void pointer(bool shown, int row, int col);
  // The bytes that move the cursor from where the last frame left it to
  // row, col of the terminal, the shortest way; the frames after start
  // from there.
  std::string move_cursor(int row, int col, const RenderStyle& style);

  // The terminal shows cells() as the last frame left it.
  bool vouchable() const { return shown_valid_ && !notice_shown_; }
  const Cell* cells() const { return shown_.cells; }
  bool cursor_visible() const { return shown_.cursor_visible; }
  // The row of the screen the last frame left out, -1 none.
  int left_out() const { return left_out_; }

 private:
  Frame shown_{};
  Frame want_{};
  bool shown_valid_ = false;
  bool notice_shown_ = false;
  int rows_needed_ = kRows;
  bool pointer_shown_ = false;
  int pointer_row_ = 0;
  int pointer_col_ = 0;
  RenderState state_{};      // the cursor and colours the last frame left, unknown after anything else wrote
  bool frame_stale_ = true;  // the frame changed besides the image (pointer, screen)
  int drawn_row_ = -1;       // the image's cursor at the last frame
  int drawn_col_ = -1;
  int drawn_shape_ = -1;
  int left_out_ = -1;
  int left_out_kept_ = -1;  // the row left out while the screen allows it
};

}  // namespace kv::platform
