#include "platform/terminal/output.h"

#include <optional>

#include "platform/files/trace.h"

namespace kv::platform {

std::string Output::bytes_to(const TermModes& want) {
  std::string s = mode_bytes(modes_, want, cursor_reset);
  modes_ = modes_after(modes_, want);
  if (!s.empty() && trace_on()) trace_note("modes: " + modes_text(modes_));
  return s;
}

bool cursor_rests(const char* setting) { return setting && std::string_view(setting) == "bar"; }

void Output::rest_at(int row, int col) {
  if (row == rest_row_ && col == rest_col_) return;
  rest_row_ = row;
  rest_col_ = col;
  rest_moved_ = true;
}

bool Output::frame(Display& display, ScreenImage& img, int rows, int cols, bool fit, const RenderStyle& style) {
  if (!fit) {
    if (const std::optional<std::string> note = display.notice(cols)) {
      TermModes hidden = kAnyModes;
      hidden.cursor_visible = Flag::Off;
      add(kSgrReset);
      to(hidden);
      add(kHomeAndClear);
      add(*note);
    }
    return false;
  }
  const std::string f = display.draw(img, rows, cols, style);
  add(f);
  // The frames own the cursor's visibility on this screen.
  modes_.cursor_visible = display.cursor_visible() ? Flag::On : Flag::Off;
  // A visible cursor is where the screen puts it; a hidden one is moved
  // to its rest after everything the frame wrote.
  if (resting && rest_row_ >= 0 && !display.cursor_visible() && (!f.empty() || rest_moved_)) {
    const int row = terminal_row(rest_row_, display.left_out());
    if (row >= 0 && row < rows && rest_col_ < cols)
      add(display.move_cursor(row, rest_col_, style));
    rest_moved_ = false;
  }
  return !f.empty();
}

}  // namespace kv::platform
