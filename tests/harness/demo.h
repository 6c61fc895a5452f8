// Pieces shared by the small programs the end-to-end tests drive
// (tests/mouse/pointer_demo.cpp, tests/windows/window_demo.cpp); they are
// built on the console layer, not on the harness.
#pragma once
#include <cstdint>
#include <cstdio>

#include "common/console.h"
#include "common/mouse.h"

namespace kvtest::demo {

// One pass of a click test as the menus make it: a press, 50 ms, then a
// release counts.  "CLICK n AT row half-column" goes on row `row` with
// the pointer hidden around the write.
inline void report_click(int& clicks, int row, std::uint8_t attr) {
  using namespace kv;
  if (mouse_btn_stas() == 0) return;
  delay(50);
  if (mouse_btn_rels() == 0) return;
  char line[64];
  std::snprintf(line, sizeof line, "CLICK %d AT %d %d ", ++clicks, mouse_y_stas() - 1,
                mouse_x_stas() - 1);
  mouse_xy_get();
  mouse_off();
  ScreenPutString(line, attr, 0, row);
  mouse_xy_set();
  mouse_on();
}

// The end of a demo: pointer off, the mode found at the start set back,
// the cursor shown.
inline void leave(int mode) {
  using namespace kv;
  mouse_off();
  REGS r{};
  r.h.ah = 0;
  r.h.al = static_cast<std::uint8_t>(mode);
  int86(kVideoService, r);
  _setcursortype(kNormalCursor);
}

}  // namespace kvtest::demo
