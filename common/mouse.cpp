// Placeholder mouse layer: no driver.
#include "common/mouse.h"

namespace kv {

std::uint32_t mouse_install = 0;
int mouse_ON_OFF = 0;
int mouse_px_x = 160;
int mouse_px_y = 100;
REGS regs{};

void clearregs() { regs = REGS{}; }
unsigned char mouseinit() { return 0; }
void mousecursor(mousestate) {}
void getmousepos(int& x, int& y) { x = y = 0; }
void setmousepos(int, int) {}
unsigned char mousebuttons() { return 0; }
void Mouse_init(std::uint32_t, std::uint32_t) {}
void mouse_on() {}
void mouse_off() {}
int mouse_btn_stas() { return 0; }
int mouse_y_stas() { return 0; }
int mouse_x_stas() { return 0; }
int mouse_btn_rels() { return 0; }
void mouse_xy_get() {}
void mouse_xy_set() {}

}  // namespace kv
