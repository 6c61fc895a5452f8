// Drawing helpers shared by the accessor's windows and the editor's
// screens.  Header only: each user links just the console.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"

namespace kv {

// Single-line frame characters (code page 437).
constexpr int kTopLeft = 0xDA;
constexpr int kTopRight = 0xBF;
constexpr int kBottomLeft = 0xC0;
constexpr int kBottomRight = 0xD9;
constexpr int kHorizontal = 0xC4;
constexpr int kVertical = 0xB3;
constexpr int kUpperHalf = 0xDF;

// A run of one character and attribute from (col, row) on, through the
// BIOS video service; the cursor is left at (col, row).
inline void put_run(int ch, int attr, int col, int row, int count) {
  ScreenSetCursor(row, col);
  REGS r{};
  r.h.ah = 9;
  r.h.al = static_cast<std::uint8_t>(ch);
  r.h.bl = static_cast<std::uint8_t>(attr);
  r.h.bh = 0;
  r.x.cx = static_cast<std::uint16_t>(count);
  int86(kVideoService, r);
}

inline void put_text(std::string_view text, int attr, int col, int row) {
  // The console takes zero-terminated texts.
  const std::string s(text);
  ScreenPutString(s.c_str(), attr, col, row);
}

// A box from (top, left) to (bottom, right): corners and side lines in
// attr, the runs of horizontal lines in line_attr, blanks inside in attr.
inline void draw_box(int top, int left, int bottom, int right, int attr, int line_attr) {
  const int inner = right - left - 1;
  ScreenPutChar(kTopLeft, attr, left, top);
  put_run(kHorizontal, line_attr, left + 1, top, inner);
  ScreenPutChar(kTopRight, attr, right, top);
  for (int row = top + 1; row < bottom; ++row) {
    ScreenPutChar(kVertical, attr, left, row);
    put_run(' ', attr, left + 1, row, inner);
    ScreenPutChar(kVertical, attr, right, row);
  }
  ScreenPutChar(kBottomLeft, attr, left, bottom);
  put_run(kHorizontal, line_attr, left + 1, bottom, inner);
  ScreenPutChar(kBottomRight, attr, right, bottom);
}

// The PC's tone of hz for ms milliseconds: the terminal's bell rings once
// (it has no pitch or length of its own), then ms milliseconds pass.
inline void beep(int hz, unsigned ms) {
  sound(hz);
  delay(ms);
  sound(0);
}

// Reads keys, dropping every one until Esc.
inline void wait_esc() {
  while (getkey() != kKeyEsc) {
  }
}

// While it lives, the hidden cursor rests at (row, col) after each frame
// (KORVANE_CURSOR=bar); then where it rested before.
class CursorRestHere {
 public:
  CursorRestHere(int row, int col) : before_(ScreenRestCursor(row, col)) {}
  ~CursorRestHere() { ScreenRestCursor(before_.row, before_.col); }
  CursorRestHere(const CursorRestHere&) = delete;
  CursorRestHere& operator=(const CursorRestHere&) = delete;

 private:
  CursorRest before_;
};

// A copy of the whole screen, taken when made; put_back writes it again.
// Empty when no memory was left for it: put_back then does nothing.
class SavedScreen {
 public:
  SavedScreen() {
    const int rows = ScreenRows();
    const int cols = ScreenCols();
    if (rows <= 0 || cols <= 0) return;
    cells_.reset(static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols) * 2)));
    if (cells_) ScreenRetrieve(cells_.get());
  }
  void put_back() const {
    if (cells_) ScreenUpdate(cells_.get());
  }

 private:
  struct Free {
    void operator()(unsigned char* p) const { std::free(p); }
  };
  std::unique_ptr<unsigned char[], Free> cells_;
};

}  // namespace kv
