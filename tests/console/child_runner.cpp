// Test program: draws a screen, hands the terminal to a shell command
// (argv[1]) between console_suspend and console_resume, and shows that it
// is back; each step waits for a key.  Ends in the mode it found.
#include <cstdlib>

#include "common/console.h"

int main(int argc, char** argv) {
  const int mode = kv::ScreenMode();
  kv::textmode(3);
  kv::_setcursortype(kv::kNoCursor);
  kv::ScreenPutString("PARENT SCREEN", 0x1E, 0, 2);
  kv::ScreenPutString("READY", 0x07, 0, 0);
  kv::ScreenSetCursor(10, 5);
  kv::getkey();
  kv::console_suspend();
  const int rc = std::system(argc > 1 ? argv[1] : "true");
  kv::console_resume();
  kv::ScreenPutString(rc == 0 ? "BACK" : "FAIL", 0x07, 0, 12);
  kv::getkey();
  kv::REGS r{};
  r.h.ah = 0;
  r.h.al = static_cast<std::uint8_t>(mode);
  kv::int86(kv::kVideoService, r);
  return 0;
}
