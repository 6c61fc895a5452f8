// The bytes on their way to the terminal, and the modes they leave it in:
// each change of mode is written as it differs from what the terminal has.
#pragma once
#include <string>
#include <string_view>
#include <utility>

#include "platform/pc/screen.h"
#include "platform/terminal/display.h"
#include "platform/terminal/modes.h"
#include "platform/terminal/render.h"

namespace kv::platform {

constexpr std::string_view kHomeAndClear = "\x1b[H\x1b[2J";

// KORVANE_CURSOR=bar: the hidden cursor rests on the chosen line.
constexpr const char* kCursorVar = "KORVANE_CURSOR";
bool cursor_rests(const char* setting);

class Output {
 public:
  void add(std::string_view s) { bytes_ += s; }
  bool empty() const { return bytes_.empty(); }
  std::string take() { return std::exchange(bytes_, {}); }
  void drop() { bytes_.clear(); }

  // The bytes from what the terminal has to `want`, which they make it have.
  std::string bytes_to(const TermModes& want);
  void to(const TermModes& want) { bytes_ += bytes_to(want); }
  // What the terminal has, as far as is known.
  TermModes& has() { return modes_; }

  // The frame that brings the terminal to the text screen of `img`, or,
  // where it does not `fit`, the notice that says so; true when the
  // terminal's screen changed.
  bool frame(Display& display, ScreenImage& img, int rows, int cols, bool fit, const RenderStyle& style);

  // After every frame that hides the cursor, the cursor moved to this cell
  // of the screen (row -1: left where the frame ended), while `resting`.
  void rest_at(int row, int col);
  bool resting = false;

  // How the terminal's entry resets the cursor's shape.
  std::string cursor_reset{seq::kCursorShapeDefault};

 private:
  std::string bytes_;
  TermModes modes_{};
  int rest_row_ = -1;
  int rest_col_ = 0;
  bool rest_moved_ = false;  // the place changed since the last frame
};

}  // namespace kv::platform
