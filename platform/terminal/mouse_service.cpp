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
bool detect(MouseIo& io) {
  const char* env = std::getenv("KORVANE_MOUSE");
  if (env != nullptr && std::strcmp(env, "0") == 0) return false;
  if (env != nullptr && std::strcmp(env, "1") == 0) return true;
  return io.can_report_mouse();
}

}  // namespace

void mouse_driver_call(REGS& regs, MouseIo& io) {
  const bool reset = regs.x.ax == 0;
  const bool was_installed = driver.installed;
  std::vector<MouseReport> arrived;
  if (driver.installed) arrived = io.take_mouse_reports();
  const bool detected = reset && detect(io);
  mousedrv::driver_call(driver, regs, arrived, detected);
  if (reset && driver.installed) io.set_mouse_reporting(true);
  if (reset && was_installed && !driver.installed) io.set_mouse_reporting(false);
  io.set_pointer_overlay(driver.installed && driver.shown, driver.row, driver.col);
  io.mouse_reports_held(!driver.held.empty());
}

}  // namespace kv::platform
