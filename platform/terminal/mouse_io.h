// What the mouse driver stand-in, which the console's service 0x33
// (common/console.cpp) feeds, needs of the terminal: its reports, and the
// pointer drawn over the screen.  The terminal (port.h) offers it.
#pragma once
#include <vector>

#include "platform/pc/mouse_report.h"

namespace kv::platform {

class MouseIo {
 public:
  // Reads whatever input has arrived (without waiting) and hands out the
  // mouse reports decoded so far, oldest first.  Keys stay queued for getkey.
  virtual std::vector<MouseReport> take_mouse_reports() = 0;

  // True when standard input is a terminal that can report the mouse
  // (not the Linux console, not "dumb").
  virtual bool can_report_mouse() = 0;

  // Asks the terminal for press, release and motion reports (SGR form) or
  // stops them.  The terminal turns them off on every way out and around
  // a child program, and on again afterwards.
  virtual void set_mouse_reporting(bool on) = 0;

  // The text-mode pointer: while shown, the cell at row, col is drawn with
  // foreground and background swapped.  It never changes the screen model.
  virtual void set_pointer_overlay(bool shown, int row, int col) = 0;

  // The driver holds reports back until its next state query: the
  // key-waiting test must not wait long for input before that query.
  virtual void mouse_reports_held(bool held) = 0;

 protected:
  ~MouseIo() = default;
};

}  // namespace kv::platform
