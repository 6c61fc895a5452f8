// The register block handed to an interrupt service call.
#pragma once
#include <cstdint>

namespace kv {

// 16-bit views (x) and 8-bit views (h) share storage, low byte first,
// as on the PC: h.al is the low byte of x.ax, h.ah its high byte.
union REGS {
  struct {
    std::uint16_t ax, bx, cx, dx, si, di;
  } x;
  struct {
    std::uint8_t al, ah, bl, bh, cl, ch, dl, dh;
  } h;
};

}  // namespace kv
