// An idle program for the benchmark: polls the key-waiting test and
// redraws a clock line on every pass; shows the code of each key read and
// ends on Esc.  "--frames" also writes a counter, for a quick look.
#include <cstdio>
#include <ctime>

#include "common/console.h"

int main() {
  const int mode = kv::ScreenMode();
  kv::textmode(3);
  kv::_setcursortype(kv::kNoCursor);
  kv::textcolor(kv::WHITE);
  kv::textbackground(kv::BLUE);
  kv::ScreenClear();
  kv::ScreenPutString("Idle clock: press keys, Esc ends.", 0x1E, 0, 0);
  unsigned keys = 0;
  for (;;) {
    const std::time_t now = std::time(nullptr);
    char line[64];
    std::strftime(line, sizeof line, "%H:%M:%S", std::localtime(&now));
    kv::ScreenPutString(line, 0x1F, 70, 24);
    kv::console_time_shown();  // the key test comes back when the second changes
    if (kv::_conio_kbhit()) {
      const int k = kv::getkey();
      if (k == kv::kKeyEsc) break;
      char msg[40];
      std::snprintf(msg, sizeof msg, "key %5d  count %6u", k, ++keys);
      kv::ScreenPutString(msg, 0x1F, 0, 2);
    }
  }
  kv::REGS r{};
  r.h.ah = 0;
  r.h.al = static_cast<std::uint8_t>(mode);
  kv::int86(kv::kVideoService, r);
  return 0;
}
