// Placeholder console until the terminal layer lands: keeps the calls
// linkable, draws nothing.
#include "common/console.h"

#include <unistd.h>

namespace kv {

int ScreenRows() { return 25; }
int ScreenCols() { return 80; }
void ScreenRetrieve(void*) {}
void ScreenUpdate(const void*) {}
int ScreenMode() { return 3; }
void textmode(int) {}
void _setcursortype(int) {}
void ScreenSetCursor(int, int) {}
int wherex() { return 1; }
int wherey() { return 1; }
void textcolor(int) {}
void textbackground(int) {}
int cprintf(const char*, ...) { return 0; }
void ScreenPutString(const char*, int, int, int) {}
void ScreenPutChar(int, int, int, int) {}
void ScreenClear() {}
void gppconio_init() {}
int _conio_kbhit() { return 0; }
int getkey() { return 27; }
void delay(unsigned ms) { ::usleep(ms * 1000); }
void sound(int) {}
void int86(int, REGS&) {}
void console_suspend() {}
void console_resume() {}

}  // namespace kv
