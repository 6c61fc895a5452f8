// Line mode's text: what is written at the cursor while the screen is
// not drawn cell by cell (the terminal's own screen, or output that is not
// a terminal) goes out as plain lines, so that it stays readable above the
// shell prompt.  Pure: the bytes go to whoever asks, so it tests on an
// emulator.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/terminal/render.h"

namespace kv::platform {

class LineStream {
 public:
  // `escapes`: the output is a terminal that takes escape sequences (else
  // only the text and its line ends go out).
  void setup(bool escapes, const RenderStyle& style) {
    escapes_ = escapes;
    style_ = style;
  }

  // The text (UTF-8) in the attribute's colours where they are not the
  // plain ones.
  std::string text(std::string_view utf8, std::uint8_t attr);
  // The screen was cleared: a line begun is ended, and rows count from
  // the top again.
  std::string clear();
  // The cursor placed on `row`: line ends down to it after a clear; a
  // row above the text written leaves the rows unknown until the next clear.
  std::string cursor(int row);
  // A mode change: the rows are unknown until the next clear.
  void forget();

 private:
  std::string_view line_end() const { return escapes_ ? "\r\n" : "\n"; }

  bool escapes_ = false;
  RenderStyle style_{};
  bool valid_ = false;  // rows counted since a clear
  int row_ = 0;
  int col_ = 0;
};

}  // namespace kv::platform
