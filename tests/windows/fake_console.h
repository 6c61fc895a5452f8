// A console of the tests' own: an 80 x 25 cell model, a queue of keys and
// a log of tones and mouse driver calls, so that windows and the clock can
// be driven in-process and compared cell by cell.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/mousedrv.h"

namespace fake {

constexpr int kRows = 25;
constexpr int kCols = 80;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  bool operator==(const Cell& o) const { return ch == o.ch && attr == o.attr; }
  bool operator!=(const Cell& o) const { return !(*this == o); }
};
using Screen = std::vector<Cell>;  // kRows * kCols, row by row

struct Console {
  Screen screen = Screen(kRows * kCols);
  int row = 0, col = 0;
  std::uint8_t attr = 0x07;
  std::deque<int> keys;
  int idle_polls = 0;      // key tests that answer "none" before the queue is looked at
  int keys_read = 0;
  bool starved = false;    // a key was read with none queued
  std::function<void()> on_getkey;  // runs before each key is taken
  std::vector<std::string> events;  // "sound 440", "delay 50", "mouse 3", ...
  kv::platform::mousedrv::DriverState mouse;
  bool mouse_present = true;
};

Console& con();
void reset();

Cell at(int row, int col);
std::string text(int row, int col, int len);
// A screen filled with a pattern of characters and colours, so that a
// window that forgets to restore a cell is seen.
void fill_pattern();
// Cell writes of the model, clipped to the screen.
void put(int ch, int attr, int col, int row);
void scroll_up();
// Events of one kind ("mouse", "sound", "delay").
std::vector<std::string> events(const std::string& kind);
// Through the mouse layer: driver found, pointer shown on row `row`,
// column `col`; the event log then cleared.
void start_mouse(int row, int col);

}  // namespace fake
