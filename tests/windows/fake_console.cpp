/*
 * Implements the console calls of namespace kv on one in-memory Console, so that code written for
 * the real screen runs inside a test. Tests queue keys and set the state through con(); the code
 * under test then draws into the cells, takes keys from the queue and leaves tones, delays and
 * mouse calls in the event log, which tests read back with at, text and events. Since that state
 * is shared, reset has to come before each independent case.
 */
#include "tests/windows/fake_console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/console.h"
#include "common/mouse.h"

namespace fake {

namespace {
Console the_console;
}  // namespace

// Rows are copied from the top down, so each is read before it is overwritten. The top row is lost
// and the bottom one is blanked in the current colour.
void scroll_up() {
  Console& c = the_console;
  for (int r = 1; r < kRows; ++r)
    for (int k = 0; k < kCols; ++k) c.screen[(r - 1) * kCols + k] = c.screen[r * kCols + k];
  for (int k = 0; k < kCols; ++k) c.screen[(kRows - 1) * kCols + k] = Cell{' ', c.attr};
}

void put(int ch, int attr, int col, int row) {
  if (row < 0 || row >= kRows || col < 0 || col >= kCols) return;
  the_console.screen[row * kCols + col] =
      Cell{static_cast<std::uint8_t>(ch), static_cast<std::uint8_t>(attr)};
}

Console& con() { return the_console; }
void reset() { the_console = Console{}; }

// Unlike put, this does not check its arguments: row and col must be on the screen.
Cell at(int row, int col) { return the_console.screen[row * kCols + col]; }

std::string text(int row, int col, int len) {
  std::string s;
  for (int k = 0; k < len && col + k < kCols; ++k) s += static_cast<char>(at(row, col + k).ch);
  return s;
}

// Neighbouring cells differ in both character and colour: row 1, column 20 holds 'B' in colour 21,
// and column 21 holds 'C' in 22.
void fill_pattern() {
  for (int r = 0; r < kRows; ++r)
    for (int k = 0; k < kCols; ++k)
      put('A' + (r * 7 + k) % 26, (r + k) % 128, k, r);
}

std::vector<std::string> events(const std::string& kind) {
  std::vector<std::string> out;
  for (const std::string& e : the_console.events)
    if (e.compare(0, kind.size(), kind) == 0) out.push_back(e);
  return out;
}

// Mouse positions are kept in pixels, 4 to a column and 8 to a row, so row 7, column 33 becomes x
// 132, y 56. Clearing the log last drops the calls made by this set-up.
void start_mouse(int row, int col) {
  kv::mouse_install = 0;
  kv::mouse_ON_OFF = 0;
  kv::Mouse_init(0xFFFF, 0x4700);
  kv::mouse_on();
  kv::mouse_px_x = col * 4;
  kv::mouse_px_y = row * 8;
  kv::mouse_xy_set();
  con().events.clear();
}

}  // namespace fake

namespace kv {

using fake::kCols;
using fake::kRows;

int ScreenRows() { return kRows; }
int ScreenCols() { return kCols; }
// The buffer holds character and colour in turn, row by row, and needs 80 * 25 * 2 = 4000 bytes.
// ScreenUpdate reads the same layout.
void ScreenRetrieve(void* buf) {
  auto* out = static_cast<unsigned char*>(buf);
  for (const fake::Cell& c : fake::con().screen) {
    *out++ = c.ch;
    *out++ = c.attr;
  }
}
void ScreenUpdate(const void* buf) {
  const auto* in = static_cast<const unsigned char*>(buf);
  for (fake::Cell& c : fake::con().screen) {
    c.ch = *in++;
    c.attr = *in++;
  }
}
int ScreenMode() { return kModeText3; }
void textmode(int) {}
void _setcursortype(int) {}
void ScreenSetCursor(int row, int col) {
  fake::con().row = row;
  fake::con().col = col;
}
// Callers of wherex and wherey count from 1, while the model and ScreenSetCursor count from 0.
int wherex() { return fake::con().col + 1; }
int wherey() { return fake::con().row + 1; }
// Replaces the foreground and the top bit but keeps the background: 7 on 0x4F gives 0x47.
// textbackground does the reverse and leaves the top bit alone.
void textcolor(int colour) {
  fake::con().attr = static_cast<std::uint8_t>((fake::con().attr & 0x70) | (colour & 0x8F));
}
void textbackground(int colour) {
  fake::con().attr = static_cast<std::uint8_t>((fake::con().attr & 0x8F) | ((colour & 7) << 4));
}
// Output is cut at 1023 characters, but the result is the full formatted length. A line feed keeps
// the column, so text needs a return as well to start at the left edge.
int cprintf(const char* fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  fake::Console& c = fake::con();
  for (const char* p = buf; *p; ++p) {
    if (*p == '\n') {
      if (++c.row >= kRows) {
        c.row = kRows - 1;
        fake::scroll_up();
      }
    } else if (*p == '\r') {
      c.col = 0;
    } else {
      c.screen[c.row * kCols + c.col] = fake::Cell{static_cast<std::uint8_t>(*p), c.attr};
      // Wrapping happens as soon as the last column is written, so a character in the bottom right
      // corner scrolls the screen at once.
      if (++c.col >= kCols) {
        c.col = 0;
        if (++c.row >= kRows) {
          c.row = kRows - 1;
          fake::scroll_up();
        }
      }
    }
  }
  return n;
}
// Text past the right edge is dropped by put instead of wrapping, and the cursor does not move.
void ScreenPutString(const char* text, int attr, int col, int row) {
  for (int k = 0; text[k]; ++k) fake::put(static_cast<unsigned char>(text[k]), attr, col + k, row);
}
void ScreenPutChar(int ch, int attr, int col, int row) { fake::put(ch, attr, col, row); }
void ScreenClear() {
  for (fake::Cell& c : fake::con().screen) c = fake::Cell{' ', fake::con().attr};
}
void gppconio_init() {}
int _conio_kbhit() {
  fake::Console& c = fake::con();
  // With idle_polls at 3 and a key queued, three calls answer 0 and the fourth 1.
  if (c.idle_polls > 0) {
    --c.idle_polls;
    return 0;
  }
  return c.keys.empty() ? 0 : 1;
}
int getkey() {
  fake::Console& c = fake::con();
  // Runs before the queue is tested, so the hook can look at the screen or still add a key.
  if (c.on_getkey) c.on_getkey();
  ++c.keys_read;
  if (c.keys.empty()) {
    c.starved = true;  // would wait for ever: end the window
    return kKeyEsc;
  }
  int k = c.keys.front();
  c.keys.pop_front();
  return k;
}
void delay(unsigned ms) { fake::con().events.push_back("delay " + std::to_string(ms)); }
void sound(int hz) { fake::con().events.push_back("sound " + std::to_string(hz)); }
void int86(int service, REGS& r) {
  fake::Console& c = fake::con();
  // Function 9 repeats one character cx times from the cursor without moving it.
  if (service == kVideoService && r.h.ah == 9) {
    for (int k = 0; k < r.x.cx; ++k) fake::put(r.h.al, r.h.bl, c.col + k, c.row);
  } else if (service == kMouseService) {
    // Logged before the driver gets the registers, so the entry holds the function number that was
    // asked for.
    c.events.push_back("mouse " + std::to_string(r.x.ax));
    platform::mousedrv::driver_call(c.mouse, r, {}, c.mouse_present);
  }
}
void console_suspend() {}
void console_resume() {}

}  // namespace kv
