// Service 0x33: the mouse driver stand-in (platform/pc/mousedrv.h) fed with
// the terminal's mouse reports, its pointer drawn over the display.
#pragma once

#include "platform/pc/regs.h"
#include "platform/terminal/mouse_io.h"

namespace kv::platform {

// The terminal that feeds it and draws its pointer is `io`.
void mouse_driver_call(REGS& regs, MouseIo& io);

}  // namespace kv::platform
