// The mouse driver stand-in behind service 0x33, as a pure state machine
// fed with the terminal's mouse reports.  The console's service 0x33
// (common/console.cpp) wires it to the terminal.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/pc/mouse_report.h"
#include "platform/pc/regs.h"
#include "platform/pc/screen.h"

namespace kv::platform::mousedrv {

using platform::kCols;
using platform::kRows;
constexpr int kCell = 8;            // driver units per text cell
constexpr int kButtonCount = 3;
constexpr int kResetRow = 12;       // reset puts the pointer mid-screen
constexpr int kResetCol = 40;
// Beyond this many held reports they are applied without waiting.
constexpr std::size_t kMaxHeld = 256;

// Driver button numbers (function 6): 0 left, 1 right, 2 middle; the
// state word of function 3 has the same order in bits 0, 1 and 2.
struct ButtonState {
  bool down = false;
  bool seen = false;  // a state query has reported it down since the press
  std::uint16_t releases = 0;
  int release_row = 0;
  int release_col = 0;
};

struct DriverState {
  bool installed = false;
  bool shown = false;
  int row = kResetRow;
  int col = kResetCol;
  std::array<ButtonState, kButtonCount> buttons{};
  // Reports taken in but not applied yet: a release waits here until a
  // state query has shown its button down.
  std::deque<MouseReport> held;
};

// Driver number of a terminal button; -1 for None.
int button_index(MouseButton b);

// Takes in reports and applies them in order.  While the pointer is shown,
// a release whose press no state query has reported yet waits, with every
// report after it, until after the next state query; while it is hidden
// everything applies at once.
void take_in(DriverState& s, const std::vector<MouseReport>& arrived);

// One call of service 0x33: takes in `arrived`, then answers the function
// in AX (0 reset: installed when `detected`; 1 show; 2 hide; 3 position and
// buttons; 4 set position; 6 release count of button BX).  Without a
// driver the registers come back untouched, as from an empty vector.
void driver_call(DriverState& s, REGS& r, const std::vector<MouseReport>& arrived,
                 bool detected);

// Button state word of function 3.
std::uint16_t button_bits(const DriverState& s);

}  // namespace kv::platform::mousedrv
