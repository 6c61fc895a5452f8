// Mouse layer over the mouse driver (service 0x33).  Without a driver every
// operation does nothing and every query answers 0.
#include "common/mouse.h"

#include "common/console.h"

namespace kv {

std::uint32_t mouse_install = 0;
int mouse_ON_OFF = 0;
int mouse_px_x = 160;
int mouse_px_y = 100;
REGS mouse_regs{};

namespace {
constexpr std::uint32_t kDriverPresent = 0xFFFF;
bool installed() { return mouse_install != 0; }
}  // namespace

void clearregs() { mouse_regs = REGS{}; }

unsigned char mouseinit() {
  clearregs();
  mouse_regs.x.ax = 0;
  int86(kMouseService, mouse_regs);
  return mouse_regs.x.ax == 0xFFFF ? 1 : 0;
}

void mousecursor(mousestate status) {
  clearregs();
  mouse_regs.x.ax = static_cast<std::uint16_t>(status);
  int86(kMouseService, mouse_regs);
}

void getmousepos(int& mousex, int& mousey) {
  clearregs();
  mouse_regs.x.ax = 3;
  int86(kMouseService, mouse_regs);
  mousex = mouse_regs.x.cx / 2;
  mousey = mouse_regs.x.dx;
}

void setmousepos(int mousex, int mousey) {
  clearregs();
  mouse_regs.x.ax = 4;
  mouse_regs.x.cx = static_cast<std::uint16_t>(2 * mousex);
  mouse_regs.x.dx = static_cast<std::uint16_t>(mousey);
  int86(kMouseService, mouse_regs);
}

unsigned char mousebuttons() {
  clearregs();
  mouse_regs.x.ax = 3;
  int86(kMouseService, mouse_regs);
  const std::uint16_t state = mouse_regs.x.bx;
  return (state == 1 || state == 2 || state == 3) ? static_cast<unsigned char>(state) : 0;
}

void Mouse_init(std::uint32_t, std::uint32_t) {
  if (mouseinit() == 1) mouse_install = kDriverPresent;
}

void mouse_on() {
  if (!installed()) return;
  if (mouse_ON_OFF != 1) {
    mousecursor(mousestate::ON);
    mouse_ON_OFF = 1;
  }
}

void mouse_off() {
  if (!installed()) return;
  if (mouse_ON_OFF != 0) {
    mousecursor(mousestate::OFF);
    mouse_ON_OFF = 0;
  }
}

int mouse_btn_stas() {
  if (!installed()) return 0;
  return mousebuttons();
}

int mouse_y_stas() {
  if (!installed()) return 0;
  int x = 0, y = 0;
  getmousepos(x, y);
  return y / 8 + 1;
}

int mouse_x_stas() {
  if (!installed()) return 0;
  int x = 0, y = 0;
  getmousepos(x, y);
  const int col = x / 8 + 1;
  return col > 79 ? 79 : col;
}

int mouse_btn_rels() {
  if (!installed()) return 0;
  REGS r{};
  r.x.ax = 6;
  r.x.bx = 0;  // the left button
  int86(kMouseService, r);
  return r.x.bx;
}

void mouse_xy_get() {
  if (!installed()) return;
  getmousepos(mouse_px_x, mouse_px_y);
}

void mouse_xy_set() {
  if (!installed()) return;
  setmousepos(mouse_px_x, mouse_px_y);
}

}  // namespace kv
