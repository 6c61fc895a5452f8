// Mouse reports as the terminal's decoder hands them to the driver, for
// the driver's and the layer's tests.
#pragma once
#include "platform/pc/mousedrv.h"

namespace mouse_reports {

using kv::platform::MouseButton;
using kv::platform::MouseReport;

inline MouseReport press(int row, int col, MouseButton b = MouseButton::Left) {
  MouseReport r;
  r.row = row;
  r.col = col;
  r.button = b;
  r.press = true;
  return r;
}
inline MouseReport release(int row, int col, MouseButton b = MouseButton::Left) {
  MouseReport r = press(row, col, b);
  r.press = false;
  r.release = true;
  return r;
}
inline MouseReport move(int row, int col) {
  MouseReport r;
  r.row = row;
  r.col = col;
  r.motion = true;
  return r;
}

}  // namespace mouse_reports
