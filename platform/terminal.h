// What the terminal layer offers the mouse driver stand-in.  The console
// operations themselves are declared in common/console.h.
#pragma once
#include <vector>

#include "platform/regs.h"

namespace kv::platform {

enum class MouseButton { Left, Middle, Right, None };

// One mouse report of the terminal, cell-based, 0-based row and column.
struct MouseReport {
  int row = 0;
  int col = 0;
  MouseButton button = MouseButton::None;
  bool press = false;    // a button went down
  bool release = false;  // a button went up
  bool motion = false;   // the pointer moved (buttons unchanged)
};

// Reads whatever input has arrived (without waiting) and hands out the
// mouse reports decoded so far, oldest first.  Keys stay queued for getkey.
std::vector<MouseReport> take_mouse_reports();

// True when standard input is a terminal that can report the mouse
// (not the Linux console, not "dumb").
bool terminal_can_report_mouse();

// Asks the terminal for press, release and motion reports (SGR form) or
// stops them.  The terminal layer turns them off on every way out and
// around a child program, and on again afterwards.
void set_mouse_reporting(bool on);

// The text-mode pointer: while shown, the cell at row, col is drawn with
// foreground and background swapped.  It never changes the screen model.
void set_pointer_overlay(bool shown, int row, int col);

// Service 0x33: the mouse driver stand-in (platform/mousedrv.cpp).
void mouse_driver_call(REGS& regs);

}  // namespace kv::platform
