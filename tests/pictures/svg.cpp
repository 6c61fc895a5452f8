// Golden screen to SVG.  Layers, bottom first: the cell backgrounds, the
// block and shade fills, the box-drawing lines, the text.  Shapes of one
// colour in one layer are merged into as few rectangles as they allow and
// written as one path, so that a whole screen stays a few kilobytes.
#include "tests/pictures/svg.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace kvtest {

namespace {

constexpr std::array<std::string_view, 16> kVga = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};

constexpr int kW = kSvgCellWidth;
constexpr int kH = kSvgCellHeight;
constexpr int kCx = kW / 2;
constexpr int kCy = kH / 2;
constexpr int kFontSize = 16;
constexpr int kBaseline = 15;  // from the top of the cell
constexpr std::string_view kFonts =
    "DejaVu Sans Mono,Menlo,Consolas,Liberation Mono,Courier New,monospace";

// Line widths of the box-drawing glyphs, as half widths about the cell's
// middle: a single line, the outside of a double line pair and the gap
// between its two lines.
constexpr int kSingleHalf = 1;
constexpr int kDoubleHalf = 3;
constexpr int kGapHalf = 1;

enum class Line : std::uint8_t { None, Single, Double };

struct Arms {
  Line up = Line::None, down = Line::None, left = Line::None, right = Line::None;
};

constexpr Line L0 = Line::None, L1 = Line::Single, L2 = Line::Double;

// Code page 437 0xB3 to 0xDA: the lines leaving the cell's middle
// upwards, downwards, to the left and to the right.
constexpr std::array<Arms, 0xDA - 0xB3 + 1> kBox = {{
    {L1, L1, L0, L0}, {L1, L1, L1, L0}, {L1, L1, L2, L0}, {L2, L2, L1, L0},  // │ ┤ ╡ ╢
    {L0, L2, L1, L0}, {L0, L1, L2, L0}, {L2, L2, L2, L0}, {L2, L2, L0, L0},  // ╖ ╕ ╣ ║
    {L0, L2, L2, L0}, {L2, L0, L2, L0}, {L2, L0, L1, L0}, {L1, L0, L2, L0},  // ╗ ╝ ╜ ╛
    {L0, L1, L1, L0}, {L1, L0, L0, L1}, {L1, L0, L1, L1}, {L0, L1, L1, L1},  // ┐ └ ┴ ┬
    {L1, L1, L0, L1}, {L0, L0, L1, L1}, {L1, L1, L1, L1}, {L1, L1, L0, L2},  // ├ ─ ┼ ╞
    {L2, L2, L0, L1}, {L2, L0, L0, L2}, {L0, L2, L0, L2}, {L2, L0, L2, L2},  // ╟ ╚ ╔ ╩
    {L0, L2, L2, L2}, {L2, L2, L0, L2}, {L0, L0, L2, L2}, {L2, L2, L2, L2},  // ╦ ╠ ═ ╬
    {L1, L0, L2, L2}, {L2, L0, L1, L1}, {L0, L1, L2, L2}, {L0, L2, L1, L1},  // ╧ ╨ ╤ ╥
    {L2, L0, L0, L1}, {L1, L0, L0, L2}, {L0, L1, L0, L2}, {L0, L2, L0, L1},  // ╙ ╘ ╒ ╓
    {L2, L2, L1, L1}, {L1, L1, L2, L2}, {L1, L0, L1, L0}, {L0, L1, L0, L1},  // ╫ ╪ ┘ ┌
}};

bool is_box(std::uint8_t ch) { return ch >= 0xB3 && ch <= 0xDA; }
bool is_shade(std::uint8_t ch) { return ch >= 0xB0 && ch <= 0xB2; }
bool is_block(std::uint8_t ch) { return ch >= 0xDB && ch <= 0xDF; }
bool is_blank(std::uint8_t ch) { return ch == 0x00 || ch == 0x20 || ch == 0xFF; }

struct Rect {
  int x, y, w, h;
};

// Rectangles by fill, merged before they are written.
using Layer = std::map<std::string, std::vector<Rect>>;

void merge(std::vector<Rect>& rs) {
  auto pass = [&rs](auto key, auto joins, auto join) {
    std::sort(rs.begin(), rs.end(), [&](const Rect& a, const Rect& b) { return key(a) < key(b); });
    std::vector<Rect> out;
    for (const Rect& r : rs) {
      if (!out.empty() && joins(out.back(), r)) join(out.back(), r);
      else out.push_back(r);
    }
    rs = std::move(out);
  };
  // Side by side on one row, then row upon row.
  pass([](const Rect& r) { return std::tuple(r.y, r.h, r.x); },
       [](const Rect& a, const Rect& b) { return a.y == b.y && a.h == b.h && a.x + a.w >= b.x; },
       [](Rect& a, const Rect& b) { a.w = std::max(a.x + a.w, b.x + b.w) - a.x; });
  pass([](const Rect& r) { return std::tuple(r.x, r.w, r.y); },
       [](const Rect& a, const Rect& b) { return a.x == b.x && a.w == b.w && a.y + a.h >= b.y; },
       [](Rect& a, const Rect& b) { a.h = std::max(a.y + a.h, b.y + b.h) - a.y; });
  std::sort(rs.begin(), rs.end(), [](const Rect& a, const Rect& b) { return std::tie(a.y, a.x) < std::tie(b.y, b.x); });
}

void write_layer(std::string& out, Layer& layer) {
  for (auto& [fill, rs] : layer) {
    merge(rs);
    out += "<path fill=\"" + fill + "\" d=\"";
    for (const Rect& r : rs)
      out += "M" + std::to_string(r.x) + " " + std::to_string(r.y) + "h" + std::to_string(r.w) + "v" +
             std::to_string(r.h) + "h-" + std::to_string(r.w) + "z";
    out += "\"/>\n";
  }
}

// How far past the middle an arm reaches, so that it meets the lines
// across it: a single line stops at the near one of a double line that
// runs through the cell and goes on to the far one of a double line that
// turns there; a double line pair meets another pair in a square corner
// (its gap reaching only to the other pair's gap); a single line that goes
// straight on crosses whatever it meets.
int single_reach(Line opposite, Line across1, Line across2) {
  if (opposite == Line::Single) return kSingleHalf;  // straight through, across everything
  if (across1 == Line::Double && across2 == Line::Double) return -kGapHalf;
  if (across1 == Line::Double || across2 == Line::Double) return kDoubleHalf;
  return kSingleHalf;
}
int double_reach(Line across1, Line across2) {
  return across1 == Line::Double || across2 == Line::Double ? kDoubleHalf : kGapHalf;
}

// The rectangle of one arm of half width `half` reaching `reach` past the
// middle of the cell at x, y.
enum class Dir { Up, Down, Left, Right };
Rect arm(int x, int y, Dir d, int half, int reach) {
  switch (d) {
    case Dir::Up: return {x + kCx - half, y, 2 * half, kCy + reach};
    case Dir::Down: return {x + kCx - half, y + kCy - reach, 2 * half, kH - kCy + reach};
    case Dir::Left: return {x, y + kCy - half, kCx + reach, 2 * half};
    case Dir::Right: return {x + kCx - reach, y + kCy - half, kW - kCx + reach, 2 * half};
  }
  return {};
}

// A double line pair is a wide line in the foreground with its gap cut out
// in the background, so that where pairs meet their lines turn corners.
struct BoxLayers {
  Layer outer, gap, single;
};

void add_box(BoxLayers& layers, int x, int y, std::uint8_t ch, const std::string& fg, const std::string& bg) {
  const Arms a = kBox[ch - 0xB3];
  const struct {
    Dir dir;
    Line line, opposite, across1, across2;
  } arms[] = {{Dir::Up, a.up, a.down, a.left, a.right},
              {Dir::Down, a.down, a.up, a.left, a.right},
              {Dir::Left, a.left, a.right, a.up, a.down},
              {Dir::Right, a.right, a.left, a.up, a.down}};
  for (const auto& e : arms) {
    if (e.line == Line::Single) {
      layers.single[fg].push_back(arm(x, y, e.dir, kSingleHalf, single_reach(e.opposite, e.across1, e.across2)));
    } else if (e.line == Line::Double) {
      layers.outer[fg].push_back(arm(x, y, e.dir, kDoubleHalf, double_reach(e.across1, e.across2)));
      layers.gap[bg].push_back(arm(x, y, e.dir, kGapHalf, kGapHalf));
    }
  }
}

// Shades as a terminal font dithers them: a quarter and a half of the
// pixels, in pixels of 2 x 2 units; three quarters is the quarter pattern
// in the background over the foreground.
std::string pattern_id(int density, std::string_view colour) {
  return "s" + std::to_string(density) + "-" + std::string(colour.substr(1));
}

std::string pattern_def(int density, std::string_view colour) {
  const std::string id = pattern_id(density, colour);
  const std::string fill = "<path fill=\"" + std::string(colour) + "\" d=\"";
  if (density == 1)
    return "<pattern id=\"" + id + "\" width=\"8\" height=\"4\" patternUnits=\"userSpaceOnUse\">" + fill +
           "M4 0h2v2h-2zM0 2h2v2h-2z\"/></pattern>\n";
  return "<pattern id=\"" + id + "\" width=\"4\" height=\"4\" patternUnits=\"userSpaceOnUse\">" + fill +
         "M0 0h2v2h-2zM2 2h2v2h-2z\"/></pattern>\n";
}

void put_escaped(std::string& out, std::uint8_t ch) {
  switch (ch) {
    case '&': out += "&amp;"; return;
    case '<': out += "&lt;"; return;
    case '>': out += "&gt;"; return;
    default: put_utf8(out, cp437_to_unicode(ch));
  }
}

}  // namespace

std::string_view vga_colour(int colour) { return kVga[static_cast<std::size_t>(colour & 15)]; }

std::string picture_svg(const Picture& p) {
  const int width = p.cols * kW, height = p.rows * kH;
  auto fg_of = [&](const Cell& c) { return std::string(vga_colour(c.attr & 15)); };
  // The blink bit shows as the colour of the low three bits.
  auto bg_of = [&](const Cell& c) { return std::string(vga_colour((c.attr >> 4) & 7)); };

  // The commonest background covers the whole picture; lowest colour first
  // on a tie, so that the output does not depend on the order of the cells.
  std::array<int, 8> bg_count{};
  for (const Cell& c : p.cells) ++bg_count[static_cast<std::size_t>((c.attr >> 4) & 7)];
  const int base_bg = static_cast<int>(std::max_element(bg_count.begin(), bg_count.end()) - bg_count.begin());

  Layer backgrounds, fills;
  BoxLayers box;
  std::set<std::pair<int, std::string>> patterns;
  std::map<std::pair<int, std::string>, std::string> texts;  // row, colour: the glyphs

  for (int r = 0; r < p.rows; ++r) {
    for (int c = 0; c < p.cols; ++c) {
      const Cell& cell = p.at(r, c);
      const int x = c * kW, y = r * kH;
      const std::string fg = fg_of(cell), bg = bg_of(cell);
      if (((cell.attr >> 4) & 7) != base_bg) backgrounds[bg].push_back({x, y, kW, kH});
      const std::uint8_t ch = cell.ch;
      if (is_blank(ch)) continue;
      if (is_box(ch)) {
        add_box(box, x, y, ch, fg, bg);
      } else if (is_shade(ch)) {
        if (ch == 0xB2) fills[fg].push_back({x, y, kW, kH});
        const int density = ch == 0xB1 ? 2 : 1;
        const std::string& colour = ch == 0xB2 ? bg : fg;
        patterns.emplace(density, colour);
        fills["url(#" + pattern_id(density, colour) + ")"].push_back({x, y, kW, kH});
      } else if (is_block(ch)) {
        constexpr std::array<Rect, 5> kBlocks = {{
            {0, 0, kW, kH}, {0, kCy, kW, kH - kCy}, {0, 0, kCx, kH}, {kCx, 0, kW - kCx, kH}, {0, 0, kW, kCy}}};
        const Rect b = kBlocks[ch - 0xDB];  // █ ▄ ▌ ▐ ▀
        fills[fg].push_back({x + b.x, y + b.y, b.w, b.h});
      } else {
        // Each glyph placed and centred in its cell, whatever the advance of
        // the font that draws it (a list of x values is not read everywhere).
        std::string& spans = texts[{r, fg}];
        spans += "<tspan x=\"" + std::to_string(x + kCx) + "\">";
        put_escaped(spans, ch);
        spans += "</tspan>";
      }
    }
  }

  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
                    std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) + " " +
                    std::to_string(height) + "\">\n";
  if (!patterns.empty()) {
    out += "<defs>\n";
    for (const auto& [density, colour] : patterns) out += pattern_def(density, colour);
    out += "</defs>\n";
  }
  out += "<rect width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" fill=\"" +
         std::string(vga_colour(base_bg)) + "\"/>\n";
  write_layer(out, backgrounds);
  write_layer(out, fills);
  write_layer(out, box.outer);
  write_layer(out, box.gap);
  write_layer(out, box.single);
  if (!texts.empty()) {
    out += "<g font-family=\"" + std::string(kFonts) + "\" font-size=\"" + std::to_string(kFontSize) +
           "\" text-anchor=\"middle\">\n";
    for (const auto& [key, text] : texts)
      out += "<text y=\"" + std::to_string(key.first * kH + kBaseline) + "\" fill=\"" + key.second + "\">" + text +
             "</text>\n";
    out += "</g>\n";
  }
  out += "</svg>\n";
  return out;
}

}  // namespace kvtest
