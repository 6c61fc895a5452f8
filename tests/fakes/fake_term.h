// A terminal of the tests' own below the real console: a TerminalPort
// (platform/terminal/port.h) over an in-memory screen image, a queue of
// keys and mouse reports, and a log of what reaches the terminal besides
// the screen (bells, delays, pointer and mouse calls).  Linked in, it is
// the terminal from the start, and tests drive the console, mouse layer
// and menu code that ship in-process.
#pragma once
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/terminal/keys.h"
#include "platform/pc/mouse_report.h"
#include "platform/pc/screen.h"
#include "tests/harness/golden.h"

namespace fake {

struct Term {
  kv::platform::ScreenImage screen{};
  std::uint8_t text_attr = 0x07;
  std::deque<kv::platform::Key> keys;
  std::deque<kv::platform::MouseReport> mouse;
  bool can_report_mouse = true;  // what the terminal offers the driver
  bool mouse_reporting = false;
  bool pointer_shown = false;
  int pointer_row = 0, pointer_col = 0;
  int idle_polls = 0;     // key tests that answer "none" before the queue is looked at
  int keys_read = 0;
  bool starved = false;   // a key was read with none queued: it got Esc
  // Runs before each key is read (the screen then is what the user sees).
  std::function<void()> on_read_key;
  // Runs when a key-waiting test finds no key queued (it may queue one):
  // a program that polls would otherwise poll for ever.
  std::function<void()> on_no_key;
  // "bell", "delay 50", "pointer shown 7,33", "pointer hidden 7,33",
  // "mouse reporting on", "suspend", ...
  std::vector<std::string> events;
  std::string lines;  // text written while in line mode
  int rest_row = -1, rest_col = 0;  // where the hidden cursor rests after a frame
};

Term& term();
// A fresh terminal in text mode 3, every cell blank light gray on black.
void reset();

// A key as the keyboard gives it, from getkey's code.
kv::platform::Key key_of(int code);
void queue_keys(const std::vector<int>& codes);

kv::platform::Cell at(int row, int col);
std::string text(int row, int col, int len);
kv::platform::Cell* cells();  // the image, for saving and comparing
// A screen filled with a pattern of characters and colours, so that a
// window that forgets to restore a cell is seen.
void fill_pattern();
// The events that begin with `kind`.
std::vector<std::string> events(const std::string& kind);
// The screen as a golden picture.
kvtest::Picture picture();
// The screen's cells as they are now, to compare with later.
std::vector<kv::platform::Cell> screen_now();
// Through the real mouse layer and driver: driver found, pointer shown on
// row `row`, column `col`; the event log then cleared.
void start_mouse(int row, int col);

}  // namespace fake
