// A small program for the windows' end-to-end test: draws a patterned
// screen, shows the pointer, opens the window named by its argument
// ("help0", "help1", "kind1".."kind4"), then writes DONE, counts clicks on
// row 1 and echoes keys on row 2 until Esc.
#include <cstdio>
#include <cstring>

#include "common/console.h"
#include "common/mouse.h"
#include "menu/clock.h"
#include "menu/menu.h"
#include "menu/windows.h"
#include "tests/harness/demo.h"

int main(int argc, char** argv) {
  using namespace kv;
  static AccessorParams p{};
  p.has_clock = true;
  set_params(p);
  clk_set = 0;
  const char* which = argc > 1 ? argv[1] : "help0";
  const int mode = ScreenMode();
  textmode(kModeText3);
  _setcursortype(kNoCursor);
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col)
      ScreenPutChar('a' + (row + col) % 26, 0x02 + 16 * (row % 7), col, row);
  Mouse_init(0xFFFF, 0x4700);
  mouse_on();
  mouse_xy_set();
  if (std::strncmp(which, "help", 4) == 0) {
    Accs_Help(which[4] - '0');
  } else if (std::strncmp(which, "kind", 4) == 0) {
    Err_Handler(which[4] - '0');
    if (which[4] == '3') {
      mouse_xy_set();
      mouse_on();
    }
  }
  // No redraw bracket here: the next driver call is the click test, as in
  // the menu's loop after a window.
  ScreenPutString("DONE", 0x0F, 0, 0);
  int key = 0;
  int clicks = 0;
  while (key != kKeyEsc) {
    if (_conio_kbhit()) key = getkey();
    kvtest::demo::report_click(clicks, 1, 0x0F);
    // Keys are echoed after the click test of their pass, so that a test
    // seeing the echo knows that pass is over.
    if (key != 0 && key != kKeyEsc && key < 256) {
      char line[16];
      std::snprintf(line, sizeof line, "KEY %c", key);
      ScreenPutString(line, 0x0F, 0, 2);
      key = 0;
    }
    delay(5);  // a test program need not spin
  }
  kvtest::demo::leave(mode);
  return 0;
}
