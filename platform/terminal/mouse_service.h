// Service 0x33: the mouse driver stand-in (platform/pc/mousedrv.h) fed with
// the terminal's mouse reports, its pointer drawn over the display.
#pragma once

#include "platform/pc/regs.h"

namespace kv::platform {

void mouse_driver_call(REGS& regs);

}  // namespace kv::platform
