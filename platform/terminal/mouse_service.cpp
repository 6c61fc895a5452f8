// The mouse driver stand-in: service 0x33 answered from the terminal's mouse
// reports, the pointer drawn as an inverted cell over the display.
#include "platform/terminal/mouse_service.h"

#include <cstdlib>
#include <cstring>

#include "platform/pc/mousedrv.h"
#include "platform/terminal/mouse_io.h"

namespace kv::platform {

namespace {

mousedrv::DriverState driver;

// KORVANE_MOUSE=0 or 1 overrides what the terminal can do.
bool detect() {
  const char* env = std::getenv("KORVANE_MOUSE");
  if (env != nullptr && std::strcmp(env, "0") == 0) return false;
  if (env != nullptr && std::strcmp(env, "1") == 0) return true;
  return terminal_can_report_mouse();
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

}  // namespace

void mouse_driver_call(REGS& regs) {
  const bool reset = regs.x.ax == 0;
  const bool was_installed = driver.installed;
  std::vector<MouseReport> arrived;
  if (driver.installed) arrived = take_mouse_reports();
  if (!arrived.empty()) mouse_used = true;
  const bool detected = reset && detect();
  mousedrv::driver_call(driver, regs, arrived, detected);
  if (reset && driver.installed) set_mouse_reporting(true);
  if (reset && was_installed && !driver.installed) set_mouse_reporting(false);
  set_pointer_overlay(driver.installed && driver.shown && (mouse_used || !pointer_waits_for_use()), driver.row,
                      driver.col);
  mouse_reports_held(!driver.held.empty());
}

}  // namespace kv::platform
