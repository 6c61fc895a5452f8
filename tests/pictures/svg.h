// A golden screen as an SVG picture, for the README: every cell's
// background and glyph in the PC's 16 colours, as a terminal with a code
// page 437 font shows them.  Box-drawing, block and shade glyphs are drawn
// as shapes, so that frames join and fills are seamless in any font; the
// other glyphs are text in a monospace font.  The same picture gives the
// same bytes.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/harness/golden.h"

namespace kvtest {

// One cell of the picture, in SVG units.
inline constexpr int kSvgCellWidth = 10;
inline constexpr int kSvgCellHeight = 20;

// "#RRGGBB" of a PC colour 0 to 15.
std::string_view vga_colour(int colour);

std::string picture_svg(const Picture& p);

}  // namespace kvtest
