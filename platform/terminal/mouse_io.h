// What the terminal layer offers the mouse driver stand-in, which the
// console's service 0x33 (common/console.cpp) feeds.  The console
// operations themselves are declared in common/console.h.
#pragma once
#include <vector>

#include "platform/pc/mouse_report.h"

namespace kv::platform {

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

// The driver holds reports back until its next state query: the
// key-waiting test must not wait long for input before that query.
void mouse_reports_held(bool held);

}  // namespace kv::platform
