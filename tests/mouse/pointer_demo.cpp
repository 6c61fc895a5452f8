// A small program for the mouse's end-to-end test: a blue screen, the
// pointer shown mid-screen, clicks reported on row 0, Esc ends it.
#include "common/console.h"
#include "common/mouse.h"
#include "tests/harness/demo.h"

int main() {
  using namespace kv;
  const int mode = ScreenMode();
  textmode(kModeText3);
  _setcursortype(kNoCursor);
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
    kvtest::demo::report_click(clicks, 0, 0x17);
    delay(5);  // a test program need not spin
  }
  kvtest::demo::leave(mode);
  return 0;
}
