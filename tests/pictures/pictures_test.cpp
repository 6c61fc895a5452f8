// The README's pictures: what the SVG drawing of a screen shows, and that
// the pictures in docs/ are the current golden screens.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/harness/golden.h"
#include "tests/harness/harness.h"
#include "tests/pictures/svg.h"

namespace kvtest {
namespace {

// Root of the source tree, set by the build, so the Docs tests find docs/ and README.md whatever
// the working directory. The paths built on it supply their own slash.
const std::string kSource = KV_SOURCE_DIR_FOR_TESTS;

// Every cell gets a space and the same attribute, so a test sets only the cells it is about. The
// cells must fill rows * cols, as picture_svg walks the whole grid.
Picture blank_picture(int rows, int cols, std::uint8_t attr) {
  Picture p{rows, cols};
  p.cells.assign(static_cast<std::size_t>(rows * cols), Cell{' ', attr});
  return p;
}

// The picture's paths painted in order into a bitmap of its units: 1
// where the last paint was `ink`, 0 elsewhere.  The drawing writes only
// rectangles ("Mx yhWvHh-Wz").
std::vector<std::vector<int>> paint(const std::string& svg, int width, int height, const std::string& ink) {
  // Indexed [y][x] and zero at the start. The picture's base <rect> is not matched below, so bare
  // background stays 0.
  std::vector<std::vector<int>> px(static_cast<std::size_t>(height), std::vector<int>(static_cast<std::size_t>(width)));
  const std::regex path("<path fill=\"([^\"]*)\" d=\"([^\"]*)\"/>");
  const std::regex rect("M(\\d+) (\\d+)h(\\d+)v(\\d+)h-\\d+z");
  for (auto p = std::sregex_iterator(svg.begin(), svg.end(), path); p != std::sregex_iterator(); ++p) {
    // A path of another colour writes 0 rather than being skipped. That is how the gap of a double
    // line shows: 0xBA first paints x 2 to 7 in the ink, then the background path clears 4 and 5,
    // leaving 2, 3, 6 and 7.
    const int value = (*p)[1] == ink ? 1 : 0;
    const std::string d = (*p)[2];
    for (auto r = std::sregex_iterator(d.begin(), d.end(), rect); r != std::sregex_iterator(); ++r) {
      const int x = std::stoi((*r)[1]), y = std::stoi((*r)[2]), w = std::stoi((*r)[3]), h = std::stoi((*r)[4]);
      // Only the far edges need clamping, since the expression matches digits alone and no
      // coordinate can be negative.
      for (int j = y; j < y + h && j < height; ++j)
        for (int i = x; i < x + w && i < width; ++i) px[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] = value;
    }
  }
  return px;
}

// Attribute 0x9E splits into foreground 14, #FFFF55, and background 9, which loses its blink bit
// and becomes 1, #0000AA.
TEST(Svg, CellsTakeThePcColoursTheBlinkBitShowsAsTheLowColourAndTextIsEscaped) {
  Picture p = blank_picture(2, 4, 0x07);
  p.at(0, 1) = Cell{'A', 0x9E};   // yellow on blue, blinking
  p.at(1, 2) = Cell{'<', 0x4F};   // white on red
  p.at(1, 3) = Cell{'&', 0x4F};
  p.at(0, 3) = Cell{0x18, 0x07};  // the up arrow
  const std::string svg = picture_svg(p);
  EXPECT_NE(svg.find("width=\"40\" height=\"40\""), std::string::npos) << svg;
  // Black lies behind five of the eight cells, so it is the base fill and gets no path of its own.
  EXPECT_NE(svg.find("<rect width=\"40\" height=\"40\" fill=\"#000000\"/>"), std::string::npos) << svg;
  EXPECT_NE(svg.find("<path fill=\"#0000AA\" d=\"M10 0h10v20h-10z\"/>"), std::string::npos) << svg;
  // The two red cells touch, so they must come out as one rectangle 20 units wide.
  EXPECT_NE(svg.find("<path fill=\"#AA0000\" d=\"M20 20h20v20h-20z\"/>"), std::string::npos) << svg;
  EXPECT_NE(svg.find("<text y=\"15\" fill=\"#FFFF55\"><tspan x=\"15\">A</tspan></text>"), std::string::npos) << svg;
  // Both glyphs share row and colour, hence one <text>; each <tspan> sits at its cell's centre, 20
  // + 5 and 30 + 5, and the baseline is 20 + 15.
  EXPECT_NE(svg.find("<text y=\"35\" fill=\"#FFFFFF\"><tspan x=\"25\">&lt;</tspan><tspan x=\"35\">&amp;</tspan></text>"), std::string::npos) << svg;
  EXPECT_NE(svg.find("<text y=\"15\" fill=\"#AAAAAA\"><tspan x=\"35\">\u2191</tspan></text>"), std::string::npos) << svg;
  EXPECT_EQ(svg, picture_svg(p)) << "the same picture, the same bytes";
}

TEST(Svg, ARowOfLineOrShadeCellsIsOneRectangle) {
  // One attribute throughout makes blue the base fill, so only the glyphs produce paths.
  Picture p = blank_picture(2, 80, 0x1F);
  for (int c = 0; c < 80; ++c) p.at(0, c).ch = 0xC4;  // ─
  for (int c = 0; c < 80; ++c) p.at(1, c).ch = 0xB0;  // ░
  const std::string svg = picture_svg(p);
  // Each cell gives a left arm and a right arm, both 6 units wide and overlapping in the middle;
  // 160 of them merge into one line, 2 units high about the row's middle at 10.
  EXPECT_NE(svg.find("<path fill=\"#FFFFFF\" d=\"M0 9h800v2h-800z\"/>"), std::string::npos) << svg;
  EXPECT_NE(svg.find("<path fill=\"url(#s1-FFFFFF)\" d=\"M0 20h800v20h-800z\"/>"), std::string::npos) << svg;
  EXPECT_NE(svg.find("<pattern id=\"s1-FFFFFF\""), std::string::npos) << svg;
  // A bound on size catches a loss of merging, which would write a rectangle for each arm and
  // shade cell.
  EXPECT_LT(svg.size(), 1500u);
}

// Where a box-drawing glyph's lines cross the edge of its cell: one line
// in the middle, a double line as two lines beside it.
std::vector<int> edge_mark(int length, int line) {
  std::vector<int> v(static_cast<std::size_t>(length));
  auto mark = [&](int from, int to) {
    for (int i = from; i < to; ++i) v[static_cast<std::size_t>(i)] = 1;
  };
  const int mid = length / 2;
  if (line == 1) mark(mid - 1, mid + 1);
  if (line == 2) mark(mid - 3, mid - 1), mark(mid + 1, mid + 3);
  return v;
}

TEST(Svg, EveryBoxGlyphMeetsItsNeighboursAtTheEdgesOfItsCell) {
  struct Case {
    std::uint8_t ch;
    int up, down, left, right;  // 0 none, 1 single, 2 double
  };
  // Written out by code point, apart from the drawing's own table, so a wrong entry in either one
  // fails the test.
  const Case cases[] = {
      {0xB3, 1, 1, 0, 0}, {0xB4, 1, 1, 1, 0}, {0xB5, 1, 1, 2, 0}, {0xB6, 2, 2, 1, 0}, {0xB7, 0, 2, 1, 0},
      {0xB8, 0, 1, 2, 0}, {0xB9, 2, 2, 2, 0}, {0xBA, 2, 2, 0, 0}, {0xBB, 0, 2, 2, 0}, {0xBC, 2, 0, 2, 0},
      {0xBD, 2, 0, 1, 0}, {0xBE, 1, 0, 2, 0}, {0xBF, 0, 1, 1, 0}, {0xC0, 1, 0, 0, 1}, {0xC1, 1, 0, 1, 1},
      {0xC2, 0, 1, 1, 1}, {0xC3, 1, 1, 0, 1}, {0xC4, 0, 0, 1, 1}, {0xC5, 1, 1, 1, 1}, {0xC6, 1, 1, 0, 2},
      {0xC7, 2, 2, 0, 1}, {0xC8, 2, 0, 0, 2}, {0xC9, 0, 2, 0, 2}, {0xCA, 2, 0, 2, 2}, {0xCB, 0, 2, 2, 2},
      {0xCC, 2, 2, 0, 2}, {0xCD, 0, 0, 2, 2}, {0xCE, 2, 2, 2, 2}, {0xCF, 1, 0, 2, 2}, {0xD0, 2, 0, 1, 1},
      {0xD1, 0, 1, 2, 2}, {0xD2, 0, 2, 1, 1}, {0xD3, 2, 0, 0, 1}, {0xD4, 1, 0, 0, 2}, {0xD5, 0, 1, 0, 2},
      {0xD6, 0, 2, 0, 1}, {0xD7, 2, 2, 1, 1}, {0xD8, 1, 1, 2, 2}, {0xD9, 1, 0, 1, 0}, {0xDA, 0, 1, 0, 1},
  };
  constexpr int W = kSvgCellWidth, H = kSvgCellHeight;
  for (const Case& k : cases) {
    SCOPED_TRACE(utf8(std::string(1, static_cast<char>(k.ch))));
    // White on blue: foreground and background must differ, or paint could not tell a gap from the
    // lines beside it.
    Picture p = blank_picture(1, 1, 0x1F);
    p.at(0, 0).ch = k.ch;
    const auto px = paint(picture_svg(p), W, H, "#FFFFFF");
    // The bitmap is stored by rows, so the top and bottom edges are copied whole while the side
    // edges are gathered one unit per row.
    std::vector<int> top(px[0]), bottom(px[H - 1]), left, right;
    for (int y = 0; y < H; ++y) {
      left.push_back(px[static_cast<std::size_t>(y)][0]);
      right.push_back(px[static_cast<std::size_t>(y)][W - 1]);
    }
    // Facing edges are compared with the same centred marks, so glyphs with equal line kinds there
    // join without a step.
    EXPECT_EQ(top, edge_mark(W, k.up));
    EXPECT_EQ(bottom, edge_mark(W, k.down));
    EXPECT_EQ(left, edge_mark(H, k.left));
    EXPECT_EQ(right, edge_mark(H, k.right));
  }
}

TEST(Svg, DoubleCornersNestAndCrossingsKeepTheirGaps) {
  constexpr int W = kSvgCellWidth, H = kSvgCellHeight;
  auto glyph = [&](std::uint8_t ch) {
    Picture p = blank_picture(1, 1, 0x1F);
    p.at(0, 0).ch = ch;
    return paint(picture_svg(p), W, H, "#FFFFFF");
  };
  // ╔: the outer line turns at the top left of the pair, the inner one
  // further in; the middle of the cell, between them, stays open.
  const auto corner = glyph(0xC9);
  // Both outer arms start at x 2, y 7, and their gaps take x 4 to 5 and y 9 to 10. Unit (6, 11) is
  // therefore the inner line's turn.
  EXPECT_EQ(corner[7][2], 1);   // outer corner
  EXPECT_EQ(corner[11][6], 1);  // inner corner
  EXPECT_EQ(corner[10][5], 0);  // the gap
  EXPECT_EQ(corner[5][2], 0);   // nothing above the outer line
  // ╬: four corners, the gaps of both pairs open through the middle.
  const auto cross = glyph(0xCE);
  EXPECT_EQ(cross[10][5], 0);
  EXPECT_EQ(cross[10][1], 0);
  EXPECT_EQ(cross[1][5], 0);
  EXPECT_EQ(cross[7][2], 1);
  EXPECT_EQ(cross[8][3], 1);
  // ╫: the single line crosses the pair's gap.
  EXPECT_EQ(glyph(0xD7)[10][5], 1);
}

std::vector<std::string> docs_pictures() {
  std::vector<std::string> names;
  // With an error code a missing directory yields an empty list instead of an exception; the
  // golden screen test then fails on that empty list.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(kSource + "/docs", ec))
    if (e.path().extension() == ".svg") names.push_back(e.path().stem().string());
  // Directory order is unspecified; sorting keeps the order of failures stable.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Docs, EveryPictureIsItsCurrentGoldenScreen) {
  const auto names = docs_pictures();
  ASSERT_FALSE(names.empty()) << "no pictures in " << kSource << "/docs";
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string golden = read_file(golden_path(name));
    // A picture is tied to its golden screen by file stem alone, so an SVG in docs/ without a
    // golden screen of that name ends the test here.
    ASSERT_FALSE(golden.empty()) << "docs/" << name << ".svg has no golden screen " << golden_path(name);
    Picture p;
    std::string error;
    ASSERT_TRUE(parse_picture(golden, p, error)) << error;
    // Compared inside EXPECT_TRUE so that a mismatch does not print two whole SVG files.
    EXPECT_TRUE(read_file(kSource + "/docs/" + name + ".svg") == picture_svg(p))
        << "docs/" << name << ".svg is not the current golden screen " << name << ": run `make pictures`";
  }
}

TEST(Docs, EveryPictureTheReadmeShowsIsThere) {
  const std::string readme = read_file(kSource + "/README.md");
  ASSERT_FALSE(readme.empty());
  // Matches Markdown images whose target begins with docs/ and captures the path up to the closing
  // bracket.
  const std::regex ref("!\\[[^\\]]*\\]\\((docs/[^)]+)\\)");
  std::vector<std::string> shown;
  for (auto m = std::sregex_iterator(readme.begin(), readme.end(), ref); m != std::sregex_iterator(); ++m)
    shown.push_back((*m)[1]);
  // One picture known by name guards against an expression that matches nothing, which would let
  // the next loop pass without checking a file.
  EXPECT_NE(std::find(shown.begin(), shown.end(), "docs/shipped-main-menu.svg"), shown.end());
  for (const std::string& path : shown)
    EXPECT_TRUE(std::filesystem::is_regular_file(kSource + "/" + path)) << path << " is missing: run `make pictures`";
  // The other direction: an SVG in docs/ that the README no longer shows fails too.
  for (const std::string& name : docs_pictures())
    EXPECT_NE(std::find(shown.begin(), shown.end(), "docs/" + name + ".svg"), shown.end())
        << "docs/" << name << ".svg is not shown in the README";
}

}  // namespace
}  // namespace kvtest
