// Mouse layer over the mouse driver (service 0x33).
#pragma once
#include <cstdint>

#include "platform/pc/regs.h"

namespace kv {

extern std::uint32_t mouse_install;  // 0 no driver, 0xFFFF driver present
extern int mouse_ON_OFF;             // 1 pointer shown, 0 hidden
extern int mouse_px_x;               // saved x, half driver units
extern int mouse_px_y;               // saved y, driver units
extern REGS mouse_regs;              // the register block of the driver calls

// The driver's functions that show and hide the pointer.
enum class mousestate { ON = 1, OFF = 2 };

void clearregs();
unsigned char mouseinit();
void mousecursor(mousestate status);
void getmousepos(int& mousex, int& mousey);
void setmousepos(int mousex, int mousey);
unsigned char mousebuttons();

void Mouse_init(std::uint32_t mass1, std::uint32_t mass2);
void mouse_on();
void mouse_off();
int mouse_btn_stas();
int mouse_y_stas();
int mouse_x_stas();
int mouse_btn_rels();
void mouse_xy_get();
void mouse_xy_set();

}  // namespace kv
