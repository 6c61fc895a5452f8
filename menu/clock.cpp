// The clock line on row 20 of the main accessor's menu, and its switch.
#include "menu/clock.h"

#include <cstdio>

#include "common/console.h"
#include "common/mouse.h"
#include "platform/host/clock.h"

namespace kv {

int clk_set = 1;

namespace {

constexpr int kClockRow = 20;
constexpr int kClockLineCol = 8;
constexpr int kFieldCol = 7;       // red field: columns 7 to 34
constexpr int kFieldLen = 28;
constexpr int kSunCol = 33;        // the 0x0F mark inside the field
constexpr int kOffLastCol = 35;    // switched off: backdrop to column 35
constexpr int kFieldAttr = 0x4F;   // white on red
constexpr int kBackdropAttr = 0x0F;  // white on black
constexpr int kBackdropChar = 0xB0;
constexpr int kSunChar = 0x0F;

// English names whatever the locale.
constexpr const char* kWeekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The clock the wait for the next second counts in (the terminal layer's),
// so that the line drawn after that wait shows the new second.
ClockSource clock_source = platform::wall_clock_seconds;

// The clock line into `line`; false when the time is out of range.  No
// allocation: it runs on every pass of the event loop.
bool format_clock_line(const std::tm& t, char (&line)[64]) {
  if (t.tm_wday < 0 || t.tm_wday > 6 || t.tm_mon < 0 || t.tm_mon > 11) return false;
  std::snprintf(line, sizeof line, "%s %s%3d %02d:%02d:%02d %d", kWeekdays[t.tm_wday],
                kMonths[t.tm_mon], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                t.tm_year + 1900);
  return true;
}

}  // namespace

std::string clock_line(const std::tm& t) {
  char line[64];
  return format_clock_line(t, line) ? std::string(line) : std::string();
}

void set_clock_source(ClockSource source) { clock_source = source ? source : platform::wall_clock_seconds; }

// The line is formatted once a second: the loop draws it far more often.
void Accs_time_date() {
  if (clk_set == 0) return;
  static std::time_t line_time = -1;
  static bool line_ok = false;
  static char line[64];
  const std::time_t now = clock_source();
  if (now != line_time || line_time == -1) {
    std::tm local{};
    line_ok = localtime_r(&now, &local) != nullptr && format_clock_line(local, line);
    line_time = now;
  }
  ScreenSetCursor(kClockRow, kClockLineCol);
  textcolor(WHITE);
  textbackground(RED);
  if (!line_ok) return;
  cprintf("%s\n", line);
  console_time_shown();
}

void draw_clock_field() {
  for (int col = kFieldCol; col < kFieldCol + kFieldLen; ++col)
    ScreenPutChar(' ', kFieldAttr, col, kClockRow);
  ScreenPutChar(kSunChar, kFieldAttr, kSunCol, kClockRow);
}

void clock_set() {
  if (clk_set == 1) {
    mouse_xy_get();
    mouse_off();
    textcolor(WHITE);
    textbackground(BLACK);
    for (int col = kFieldCol; col <= kOffLastCol; ++col)
      ScreenPutChar(kBackdropChar, kBackdropAttr, col, kClockRow);
    clk_set = 0;
    mouse_xy_set();
    mouse_on();
  } else if (clk_set == 0) {
    mouse_xy_get();
    mouse_off();
    draw_clock_field();
    clk_set = 1;
    mouse_xy_set();
    mouse_on();
  }
}

}  // namespace kv
