// Placeholder mouse driver: reports that no driver is installed.
#include "platform/terminal.h"

namespace kv::platform {

void mouse_driver_call(REGS& regs) {
  if (regs.x.ax == 0) regs.x.ax = 0;
}

}  // namespace kv::platform
