// A small program for the mouse's end-to-end test: a blue screen, the
// pointer shown mid-screen, clicks reported on row 0, Esc ends it.
#include <cstdio>

#include "common/console.h"
#include "common/mouse.h"

int main() {
  using namespace kv;
  const int mode = ScreenMode();
  textmode(kTextMode3);
  _setcursortype(_NOCURSOR);
  textcolor(LIGHTGRAY);
  textbackground(BLUE);
  ScreenClear();
  Mouse_init(0xFFFF, 0x4700);
  ScreenPutString(mouse_install ? "MOUSE" : "NO MOUSE", 0x17, 0, 24);
  mouse_on();
  mouse_xy_set();
  int key = 0;
  int clicks = 0;
  while (key != kKeyEsc) {
    if (_conio_kbhit()) key = getkey();
    if (mouse_btn_stas() != 0) {
      delay(50);
      if (mouse_btn_rels() != 0) {
        char line[64];
        std::snprintf(line, sizeof line, "CLICK %d AT %d %d ", ++clicks, mouse_y_stas() - 1,
                      mouse_x_stas() - 1);
        mouse_xy_get();
        mouse_off();
        ScreenPutString(line, 0x17, 0, 0);
        mouse_xy_set();
        mouse_on();
      }
    }
    delay(5);  // a test program need not spin
  }
  mouse_off();
  REGS r{};
  r.h.ah = 0;
  r.h.al = static_cast<std::uint8_t>(mode);
  int86(kVideoService, r);
  _setcursortype(_NORMALCURSOR);
  return 0;
}
