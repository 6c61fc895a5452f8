// A small program for the windows' end-to-end test: draws a patterned
// screen, shows the pointer, opens the window named by its argument
// ("help0", "help1", "kind1".."kind4"), then writes DONE and waits for Esc.
#include <cstring>

#include "common/console.h"
#include "common/mouse.h"
#include "menu/clock.h"
#include "menu/menu.h"
#include "menu/windows.h"

int main(int argc, char** argv) {
  using namespace kv;
  static AccessorParams p{};
  p.has_clock = true;
  set_params(p);
  clk_set = 0;
  const char* which = argc > 1 ? argv[1] : "help0";
  const int mode = ScreenMode();
  textmode(kTextMode3);
  _setcursortype(_NOCURSOR);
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
  mouse_xy_get();
  mouse_off();
  ScreenPutString("DONE", 0x0F, 0, 0);
  mouse_xy_set();
  mouse_on();
  while (getkey() != kKeyEsc) {
  }
  mouse_off();
  REGS r{};
  r.h.ah = 0;
  r.h.al = static_cast<unsigned char>(mode);
  int86(kVideoService, r);
  _setcursortype(_NORMALCURSOR);
  return 0;
}
