// The mouse driver's decisions: report stream to button state, release
// counts and position, and the answers of the service functions.
#include "platform/pc/mousedrv.h"

#include <algorithm>

namespace kv::platform::mousedrv {

namespace {

bool must_wait(const DriverState& s, const MouseReport& rep) {
  if (!s.shown || !rep.release) return false;
  const int b = button_index(rep.button);
  if (b >= 0) return s.buttons[b].down && !s.buttons[b].seen;
  for (const ButtonState& bs : s.buttons)
    if (bs.down && !bs.seen) return true;
  return false;
}

void release(ButtonState& bs, int row, int col) {
  if (!bs.down) return;
  bs.down = false;
  bs.seen = false;
  ++bs.releases;
  bs.release_row = row;
  bs.release_col = col;
}

void apply(DriverState& s, const MouseReport& rep) {
  s.row = std::clamp(rep.row, 0, kRows - 1);
  s.col = std::clamp(rep.col, 0, kCols - 1);
  const int b = button_index(rep.button);
  if (rep.press && b >= 0 && !s.buttons[b].down) {
    s.buttons[b].down = true;
    s.buttons[b].seen = false;
  } else if (rep.release) {
    if (b >= 0) {
      release(s.buttons[b], s.row, s.col);
    } else {
      for (ButtonState& bs : s.buttons) release(bs, s.row, s.col);
    }
  }
}

void reset(DriverState& s) {
  s.shown = false;
  s.row = kResetRow;
  s.col = kResetCol;
  s.buttons = {};
  s.held.clear();
}

}  // namespace

int button_index(MouseButton b) {
  switch (b) {
    case MouseButton::Left: return 0;
    case MouseButton::Right: return 1;
    case MouseButton::Middle: return 2;
    case MouseButton::None: break;
  }
  return -1;
}

std::uint16_t button_bits(const DriverState& s) {
  std::uint16_t bits = 0;
  for (int b = 0; b < kButtonCount; ++b)
    if (s.buttons[b].down) bits |= static_cast<std::uint16_t>(1u << b);
  return bits;
}

void take_in(DriverState& s, const std::vector<MouseReport>& arrived) {
  if (!s.installed) return;
  s.held.insert(s.held.end(), arrived.begin(), arrived.end());
  const bool overflow = s.held.size() > kMaxHeld;
  while (!s.held.empty()) {
    if (!overflow && must_wait(s, s.held.front())) break;
    apply(s, s.held.front());
    s.held.pop_front();
  }
}

void driver_call(DriverState& s, REGS& r, const std::vector<MouseReport>& arrived,
                 bool detected) {
  take_in(s, arrived);
  const std::uint16_t function = r.x.ax;
  if (function == 0) {
    reset(s);
    s.installed = detected;
    if (detected) {
      r.x.ax = 0xFFFF;
      r.x.bx = kButtonCount;
    } else {
      r.x.ax = 0;
    }
    return;
  }
  if (!s.installed) return;
  switch (function) {
    case 1:
      s.shown = true;
      break;
    case 2:
      s.shown = false;
      break;
    case 3:
      r.x.bx = button_bits(s);
      r.x.cx = static_cast<std::uint16_t>(s.col * kCell);
      r.x.dx = static_cast<std::uint16_t>(s.row * kCell);
      for (ButtonState& bs : s.buttons)
        if (bs.down) bs.seen = true;
      break;
    case 4:
      s.col = std::clamp(static_cast<int>(r.x.cx) / kCell, 0, kCols - 1);
      s.row = std::clamp(static_cast<int>(r.x.dx) / kCell, 0, kRows - 1);
      break;
    case 6: {
      const std::uint16_t b = r.x.bx;
      r.x.ax = button_bits(s);
      if (b < kButtonCount) {
        ButtonState& bs = s.buttons[b];
        r.x.bx = bs.releases;
        r.x.cx = static_cast<std::uint16_t>(bs.release_col * kCell);
        r.x.dx = static_cast<std::uint16_t>(bs.release_row * kCell);
        bs.releases = 0;
      } else {
        r.x.bx = 0;
        r.x.cx = 0;
        r.x.dx = 0;
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace kv::platform::mousedrv
