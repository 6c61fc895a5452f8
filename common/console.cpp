// Console operations over the terminal layer: the screen model, text at
// the cursor, the interrupt services and the keyboard.
#include "common/console.h"

#include <algorithm>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/pc/mousedrv.h"
#include "platform/terminal/terminal.h"

namespace kv {

static_assert(sizeof(platform::Cell) == 2, "a saved screen is two bytes a cell");

namespace {

using platform::kCols;
using platform::kRows;

platform::TerminalPort& term() { return platform::terminal_port(); }
platform::ScreenImage& scr() { return term().screen(); }
std::uint8_t& attr() { return term().text_attr(); }

void write_text(std::string_view text) {
  std::string plain;
  const bool line = term().line_mode();
  platform::image_write_text(scr(), text, attr(), line ? &plain : nullptr);
  if (line) term().line_text(plain, attr());
}

platform::mousedrv::DriverState mouse_driver;

// KORVANE_MOUSE=0 or 1 overrides what the terminal can do.
bool mouse_detected() {
  const char* env = std::getenv("KORVANE_MOUSE");
  if (env != nullptr && std::strcmp(env, "0") == 0) return false;
  if (env != nullptr && std::strcmp(env, "1") == 0) return true;
  return term().can_report_mouse();
}

// KORVANE_POINTER=used: the pointer shows from the first mouse report on,
// not as a block over the text from the start, before any mouse is used.
bool pointer_waits_for_use() {
  static const bool waits = [] {
    const char* env = std::getenv("KORVANE_POINTER");
    return env != nullptr && std::strcmp(env, "used") == 0;
  }();
  return waits;
}
bool mouse_used = false;

// Service 0x33: the PC's mouse driver fed with the terminal's reports, its
// pointer drawn over the display.
void mouse_service(REGS& regs) {
  platform::mousedrv::DriverState& driver = mouse_driver;
  const bool reset = regs.x.ax == 0;
  const bool was_installed = driver.installed;
  std::vector<platform::MouseReport> arrived;
  if (driver.installed) arrived = term().take_mouse_reports();
  if (!arrived.empty()) mouse_used = true;
  const bool detected = reset && mouse_detected();
  platform::mousedrv::driver_call(driver, regs, arrived, detected);
  if (reset && driver.installed) term().set_mouse_reporting(true);
  if (reset && was_installed && !driver.installed) term().set_mouse_reporting(false);
  term().set_pointer_overlay(driver.installed && driver.shown && (mouse_used || !pointer_waits_for_use()), driver.row,
                             driver.col);
  term().mouse_reports_held(!driver.held.empty());
}

}  // namespace

int ScreenRows() { return kRows; }
int ScreenCols() { return kCols; }

void ScreenRetrieve(void* buf) {
  if (!buf) return;
  std::memcpy(buf, scr().cells, sizeof scr().cells);
}

void ScreenUpdate(const void* buf) {
  if (!buf) return;
  platform::Cell cells[platform::kCells];
  std::memcpy(cells, buf, sizeof cells);
  platform::image_put_cells(scr(), cells);
}

int ScreenMode() { return scr().mode; }

void textmode(int mode) {
  term().set_mode(mode);
  gppconio_init();
}

void _setcursortype(int shape) {
  scr().cursor_shape = shape == kNoCursor ? 0 : 2;
  term().cursor_shape_changed();
}

void ScreenSetCursor(int row, int col) {
  platform::ScreenImage& s = scr();
  s.cur_row = std::clamp(row, 0, kRows - 1);
  s.cur_col = std::clamp(col, 0, kCols - 1);
  if (term().line_mode()) term().line_cursor(s.cur_row);
}

CursorRest ScreenRestCursor(int row, int col) {
  static CursorRest rest;
  const CursorRest before = rest;
  rest = row < 0 ? CursorRest{} : CursorRest{std::clamp(row, 0, kRows - 1), std::clamp(col, 0, kCols - 1)};
  term().rest_cursor(rest.row, rest.col);
  return before;
}

int wherex() { return scr().cur_col + 1; }
int wherey() { return scr().cur_row + 1; }

void textcolor(int colour) { attr() = static_cast<std::uint8_t>((attr() & 0x70) | (colour & 0x8F)); }
void textbackground(int colour) { attr() = static_cast<std::uint8_t>((attr() & 0x8F) | ((colour & 0x07) << 4)); }

int cprintf(const char* fmt, ...) {
  char small[512];
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(small, sizeof small, fmt, ap);
  va_end(ap);
  if (n < 0) return n;
  if (static_cast<std::size_t>(n) < sizeof small) {
    write_text(std::string_view(small, static_cast<std::size_t>(n)));
    return n;
  }
  std::vector<char> big(static_cast<std::size_t>(n) + 1);
  va_start(ap, fmt);
  std::vsnprintf(big.data(), big.size(), fmt, ap);
  va_end(ap);
  write_text(std::string_view(big.data(), static_cast<std::size_t>(n)));
  return n;
}

void ScreenPutString(const char* text, int attr_byte, int col, int row) {
  if (!text) return;
  platform::image_put_string(scr(), text, static_cast<std::uint8_t>(attr_byte), col, row);
}

void ScreenPutChar(int ch, int attr_byte, int col, int row) {
  const char c = static_cast<char>(ch);
  platform::image_put_string(scr(), std::string_view(&c, 1), static_cast<std::uint8_t>(attr_byte), col, row);
}

void ScreenClear() {
  platform::image_clear(scr(), attr());
  if (term().line_mode()) term().line_clear();
}

// The attribute for text comes from the cell under the cursor, as the
// console finds the screen.
void gppconio_init() { attr() = platform::image_cursor_attr(scr()); }

int _conio_kbhit() { return term().key_waiting() ? 1 : 0; }

int getkey() { return term().read_key().code(); }

void delay(unsigned ms) { term().delay(ms); }

void console_time_shown() { term().time_shown(); }
void console_drop_typed() { term().drop_typed(); }

void sound(int hz) {
  if (hz > 0) term().bell();
}

void SavedConsole::save() {
  scrn_buf.resize(static_cast<std::size_t>(ScreenRows()) * static_cast<std::size_t>(ScreenCols()) * 2);
  video_mode = ScreenMode();
  LocalScrn_y = wherey();
  LocalScrn_x = wherex();
  ScreenRetrieve(scrn_buf.data());
}

void SavedConsole::restore() {
  REGS r{};
  r.h.ah = 0x00;
  r.h.al = static_cast<std::uint8_t>(video_mode);
  int86(kVideoService, r);
  ScreenUpdate(scrn_buf.data());
  _setcursortype(kNormalCursor);
  const int row = LocalScrn_y > 24 ? LocalScrn_y - 1 : LocalScrn_y;
  const int col = LocalScrn_x > 79 ? LocalScrn_x - 1 : LocalScrn_x;
  ScreenSetCursor(row, col);
}

void int86(int service, REGS& regs) {
  platform::ScreenImage& s = scr();
  switch (service) {
    case kVideoService:
      switch (regs.h.ah) {
        case 0x00:  // set mode
          term().set_mode(regs.h.al);
          break;
        case 0x02:  // set cursor position
          ScreenSetCursor(regs.h.dh, regs.h.dl);
          break;
        case 0x03:  // cursor position and shape
          regs.h.dh = static_cast<std::uint8_t>(s.cur_row);
          regs.h.dl = static_cast<std::uint8_t>(s.cur_col);
          regs.x.cx = s.cursor_shape ? 0x0607 : 0x2000;
          break;
        case 0x09:  // run of one character from the cursor on
          if (regs.h.bh == 0) platform::image_run_write(s, regs.h.al, regs.h.bl, regs.x.cx);
          break;
        case 0x0F:  // current mode
          regs.h.al = static_cast<std::uint8_t>(s.mode);
          regs.h.ah = kCols;
          regs.h.bh = 0;
          break;
        default:
          break;
      }
      break;
    case kKeyboardService:
      if (regs.h.ah == 0x00 || regs.h.ah == 0x10) {
        const platform::Key k = term().read_key();
        regs.h.ah = k.scan;
        regs.h.al = k.ch;
      } else if (regs.h.ah == 0x01 || regs.h.ah == 0x11) {
        // Key waiting: AX the key (left in the buffer), 0 when none.
        bool ok = false;
        const platform::Key k = term().peek_key(ok);
        regs.h.ah = ok ? k.scan : 0;
        regs.h.al = ok ? k.ch : 0;
      }
      break;
    case kMouseService:
      mouse_service(regs);
      break;
    default:
      break;
  }
}

void console_suspend() { term().suspend(); }
void console_resume() { term().resume(); }
void console_stop_with_child() { term().stop_with_child(); }
void console_continue_with_child() { term().continue_with_child(); }
bool console_told_to_end() { return term().told_to_end(); }
void console_end() { term().end(); }
ErrorLine::ErrorLine(std::string line) : line_(std::move(line)), on_terminal_(::isatty(2) == 1) {
  if (!on_terminal_) put();
}

void ErrorLine::after_screen() {
  if (line_.empty()) return;
  console_suspend();
  put();
  console_resume();
}

void ErrorLine::put() {
  if (line_.empty()) return;
  std::fprintf(stderr, "%s\n", line_.c_str());
  std::fflush(stderr);
  line_.clear();
}
void console_share_screen(bool share) { term().share_image(share); }
void console_next_child_is_users() { term().next_child_is_users(); }
std::string console_cannot_draw(const char* program) {
  const char* slash = std::strrchr(program, '/');
  return platform::cannot_draw_here(slash ? slash + 1 : program);
}

}  // namespace kv
