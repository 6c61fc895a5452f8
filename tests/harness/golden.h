// Golden screens: a whole screen compared cell by cell with a picture
// committed under tests/golden/.  A picture is a plain text file, readable
// in a diff: 25 rows of the screen's text (code page 437 glyphs as UTF-8,
// code 0 as U+2400), then 25 rows of attribute bytes, two hex digits a
// cell.
//
// After an intended change of a screen, rewrite the pictures instead of
// comparing them:
//   KV_GOLDEN_UPDATE=1 ctest ...
// and review the change with git diff tests/golden/.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/harness/harness.h"

namespace kvtest {

class Pty;
class VtScreen;

struct Picture {
  int rows = 25;
  int cols = 80;
  std::vector<Cell> cells = std::vector<Cell>(static_cast<std::size_t>(rows * cols));

  Cell& at(int row, int col) { return cells[static_cast<std::size_t>(row * cols + col)]; }
  const Cell& at(int row, int col) const { return cells[static_cast<std::size_t>(row * cols + col)]; }
  // Code page 437 text from row, col on, colours kept (for masking what
  // changes from run to run, once a test has checked it).
  void put_text(int row, int col, std::string_view cp437_text);
  std::string text(int row, int col, int len) const;
  bool operator==(const Picture& o) const;
};

Picture picture_of(const Pty& pty);
Picture picture_of(const VtScreen& vt, int rows = 25, int cols = 80);
// From a saved screen: character and attribute bytes for every cell, row
// by row.
Picture picture_of_cells(const std::uint8_t* char_attr, int rows = 25, int cols = 80);

// The file form and back; parse fails (false, `error` says why) on a
// malformed file.
std::string format_picture(const Picture& p);
bool parse_picture(std::string_view text, Picture& out, std::string& error);

// tests/golden/<name>.txt in the source tree.
std::string golden_path(std::string_view name);
// KV_GOLDEN_UPDATE=1: pictures are written, not compared.
bool golden_update();

// Compares with the picture `name`: a failure lists the first differing
// cells and leaves the screen seen in the build tree (golden-actual/) to
// diff against.  When updating, writes the picture and succeeds.
::testing::AssertionResult matches_golden(const Picture& got, std::string_view name);

// For a program in a terminal: takes its screen (through `normalize`,
// which may mask what varies) until it matches `name` or the deadline
// passes, then compares.  When updating, writes the screen as it is: wait
// for the screen to be complete before.
::testing::AssertionResult wait_golden(Pty& pty, std::string_view name,
                                       const std::function<void(Picture&)>& normalize = {},
                                       std::chrono::milliseconds timeout = std::chrono::seconds(3));

}  // namespace kvtest
