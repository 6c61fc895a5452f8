// One mouse report of the terminal, as the key decoder hands it out and
// the mouse driver stand-in takes it in.
#pragma once

namespace kv::platform {

enum class MouseButton { Left, Middle, Right, None };

// Cell-based, 0-based row and column.
struct MouseReport {
  int row = 0;
  int col = 0;
  MouseButton button = MouseButton::None;
  bool press = false;    // a button went down
  bool release = false;  // a button went up
  bool motion = false;   // the pointer moved (buttons unchanged)
};

}  // namespace kv::platform
