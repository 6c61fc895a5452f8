// The diffing renderer.
#include "platform/terminal/render.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

namespace kv::platform {

namespace {

// PC colour bits run blue-green-red, ANSI's red-green-blue.
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void put_number(std::string& out, int n) {
  char b[12];
  const auto [end, ec] = std::to_chars(b, b + sizeof b, n);
  out.append(b, ec == std::errc{} ? end : b);
}

// CUP, its parameters left out where they are 1.
void cup(std::string& out, int row, int col) {
  out += "\x1b[";
  if (row > 0 || col > 0) put_number(out, row + 1);
  if (col > 0) {
    out += ';';
    put_number(out, col + 1);
  }
  out += 'H';
}

// A control sequence of one count, left out where it is 1.
std::string csi(int n, char final) {
  std::string s = "\x1b[";
  if (n != 1) put_number(s, n);
  s += final;
  return s;
}

void keep_shorter(std::string& best, std::string candidate) {
  if (candidate.size() < best.size()) best = std::move(candidate);
}

}  // namespace

std::string attr_sgr(std::uint8_t attr) {
  // Written out by hand: one per colour change of every frame.
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  const int fg_code = fg < 8 ? 30 + kAnsi[fg] : 90 + kAnsi[fg - 8];
  std::string s = "\x1b[0;";
  s += static_cast<char>('0' + fg_code / 10);
  s += static_cast<char>('0' + fg_code % 10);
  s += ";4";
  s += static_cast<char>('0' + kAnsi[bg]);
  if (attr & 0x80) s += ";5";
  s += 'm';
  return s;
}

namespace {

// The VGA palette: each gun 00, AA or FF, and 55 added for the bright
// eight; brown is dark yellow with its green halved.
constexpr std::uint32_t make_vga(int c) {
  const std::uint32_t lo = (c & 8) ? 0x55 : 0x00;
  const std::uint32_t hi = (c & 8) ? 0xFF : 0xAA;
  const std::uint32_t r = (c & 4) ? hi : lo;
  const std::uint32_t g = c == 6 ? 0x55 : (c & 2) ? hi : lo;
  const std::uint32_t b = (c & 1) ? hi : lo;
  return r << 16 | g << 8 | b;
}

constexpr int gun(std::uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF); }

// The 256-colour table's value of entry n (16 to 255), as xterm sets it.
constexpr std::uint32_t xterm_rgb(int n) {
  if (n >= 232) {
    const auto v = static_cast<std::uint32_t>(8 + 10 * (n - 232));
    return v << 16 | v << 8 | v;
  }
  constexpr int kLevel[6] = {0, 95, 135, 175, 215, 255};
  const int i = n - 16;
  return static_cast<std::uint32_t>(kLevel[i / 36]) << 16 | static_cast<std::uint32_t>(kLevel[i / 6 % 6]) << 8 |
         static_cast<std::uint32_t>(kLevel[i % 6]);
}

constexpr int make_nearest(std::uint32_t rgb) {
  int best = 16;
  long best_d = -1;
  for (int n = 16; n < 256; ++n) {
    const std::uint32_t e = xterm_rgb(n);
    long d = 0;
    for (int shift : {16, 8, 0}) {
      const long dg = gun(rgb, shift) - gun(e, shift);
      d += dg * dg;
    }
    if (best_d < 0 || d < best_d) {
      best = n;
      best_d = d;
    }
  }
  return best;
}

// Each PC colour's VGA value as 0xRRGGBB, and the 256-colour entry nearest
// to it (from 16 on: the first sixteen are the theme's).
struct PaletteTables {
  std::uint32_t rgb[16];
  int nearest[16];
};
constexpr PaletteTables make_tables() {
  PaletteTables t{};
  for (int c = 0; c < 16; ++c) {
    t.rgb[c] = make_vga(c);
    t.nearest[c] = make_nearest(t.rgb[c]);
  }
  return t;
}
constexpr PaletteTables kPalette = make_tables();
static_assert(kPalette.rgb[6] == 0xAA5500 && kPalette.rgb[8] == 0x555555 && kPalette.rgb[15] == 0xFFFFFF);

void put_colour(std::string& out, bool background, int colour, Palette palette) {
  out += background ? ";48" : ";38";
  if (palette == Palette::Indexed256) {
    out += ";5;";
    put_number(out, kPalette.nearest[colour]);
    return;
  }
  const std::uint32_t rgb = kPalette.rgb[colour];
  out += ";2";
  for (int shift : {16, 8, 0}) {
    out += ';';
    put_number(out, gun(rgb, shift));
  }
}

}  // namespace

std::string palette_sgr(std::uint8_t attr, Palette palette) {
  if (palette == Palette::Terminal) return attr_sgr(attr);
  std::string s = "\x1b[0";
  put_colour(s, false, attr & 0x0F, palette);
  put_colour(s, true, (attr >> 4) & 0x07, palette);
  if (attr & 0x80) s += ";5";
  s += 'm';
  return s;
}

namespace {

// One colour's parameters, with the ';' before them.
void put_any_colour(std::string& out, bool background, int colour, Palette palette) {
  if (palette != Palette::Terminal) return put_colour(out, background, colour, palette);
  const int code = background ? 40 + kAnsi[colour & 7] : colour < 8 ? 30 + kAnsi[colour] : 90 + kAnsi[colour - 8];
  out += ';';
  put_number(out, code);
}

}  // namespace

void frame_from_image(const ScreenImage& s, bool pointer, int prow, int pcol, Frame& out) {
  std::copy(s.cells, s.cells + kCells, out.cells);
  out.cur_row = std::clamp<int>(s.cur_row, 0, kRows - 1);
  out.cur_col = std::clamp<int>(s.cur_col, 0, kCols - 1);
  out.cursor_visible = s.cursor_shape != 0;
  if (pointer && prow >= 0 && prow < kRows && pcol >= 0 && pcol < kCols) {
    Cell& c = out.cells[prow * kCols + pcol];
    const int fg = c.attr & 0x0F;
    const int bg = (c.attr >> 4) & 0x07;
    c.attr = static_cast<std::uint8_t>((c.attr & 0x80) | ((fg & 7) << 4) | bg);
  }
}

std::string mono_sgr(std::uint8_t attr) {
  std::string s = "\x1b[0";
  if (attr & 0x70) s += ";7";
  if (attr & 0x80) s += ";5";
  return s + "m";
}

std::string style_sgr(std::uint8_t attr, const RenderStyle& style) {
  return style.colour ? palette_sgr(attr, style.palette) : mono_sgr(attr);
}

std::string sgr_change(int from, std::uint8_t to, const RenderStyle& style) {
  std::string full = style_sgr(to, style);
  if (from < 0 || from > kSgrDefault) return full;
  const bool reset = from == kSgrDefault;
  const int was = reset ? 0 : from;
  // What is switched off is reset with all the rest: SGR 25 and 27 are
  // not known everywhere.
  std::string params;
  if (style.colour) {
    if ((was & 0x80) && !(to & 0x80)) return full;
    if (reset || (was & 0x0F) != (to & 0x0F)) put_any_colour(params, false, to & 0x0F, style.palette);
    if (reset || (was & 0x70) != (to & 0x70)) put_any_colour(params, true, (to >> 4) & 0x07, style.palette);
  } else {
    if (((was & 0x70) && !(to & 0x70)) || ((was & 0x80) && !(to & 0x80))) return full;
    if ((to & 0x70) && !(was & 0x70)) params += ";7";
  }
  if ((to & 0x80) && !(was & 0x80)) params += ";5";
  if (params.empty()) return {};
  std::string s = "\x1b[";
  s.append(params, 1);
  s += 'm';
  return s.size() < full.size() ? s : full;
}

std::string cursor_move(int row0, int col0, int row, int col, const CursorMoves& m) {
  std::string best;
  cup(best, row, col);
  if (row0 < 0 || col0 < 0) return best;
  if (row0 == row && col0 == col) return {};
  // The row's part and the column's part, each the shortest the terminal
  // has; where it has none, CUP.
  std::string v, h;
  if (row != row0) {
    v = best;
    if (m.cud && row > row0) keep_shorter(v, csi(row - row0, 'B'));
    if (m.cuu && row < row0) keep_shorter(v, csi(row0 - row, 'A'));
    if (m.vpa) keep_shorter(v, csi(row + 1, 'd'));
    if (v == best) return best;
  }
  if (col != col0) {
    h = best;
    if (col < col0) {
      if (m.bs) keep_shorter(h, std::string(static_cast<std::size_t>(col0 - col), '\b'));
      if (m.cub) keep_shorter(h, csi(col0 - col, 'D'));
      if (m.cr && col == 0) keep_shorter(h, "\r");
      if (m.cr && col > 0 && m.cuf) keep_shorter(h, "\r" + csi(col, 'C'));
    } else if (m.cuf) {
      keep_shorter(h, csi(col - col0, 'C'));
    }
    if (m.hpa) keep_shorter(h, csi(col + 1, 'G'));
    if (h == best) return best;
  }
  keep_shorter(best, v + h);
  return best;
}

namespace {

// The attribute most blank cells of the frame have, -1 when it has none
// (blinking ones left out: an erased cell does not blink; nor bright
// foregrounds where erased cells lose them).
int commonest_blank(const Frame& f, int rows, int cols, bool erase_bright) {
  const std::uint8_t never = erase_bright ? 0x80 : 0x88;
  int count[256] = {};
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const Cell& cell = f.cells[r * kCols + c];
      if (cell.ch == ' ' && !(cell.attr & never)) ++count[cell.attr];
    }
  int best = -1;
  for (int a = 0; a < 256; ++a)
    if (count[a] > 0 && (best < 0 || count[a] > count[best])) best = a;
  return best;
}

// Shorter runs cost less written out than repeated.
constexpr int kRepeatFrom = 6;

// Gaps of unchanged cells up to this long may be rewritten in place of a move.
constexpr int kFillMost = 8;

std::string frame_bytes(const Frame& want, const Frame* shown, int term_rows, int term_cols, const RenderStyle& style,
                        RenderState& state, bool by_colour) {
  const int rows = std::min(kRows, term_rows);
  const int cols = std::min(kCols, term_cols);
  const bool full = shown == nullptr;
  bool cells_differ = full;
  if (!full) {
    for (int r = 0; r < rows && !cells_differ; ++r)
      for (int c = 0; c < cols; ++c)
        if (want.cells[r * kCols + c] != shown->cells[r * kCols + c]) {
          cells_differ = true;
          break;
        }
  }
  const bool cursor_differs = full || want.cursor_visible != shown->cursor_visible ||
                              (want.cursor_visible && (want.cur_row != shown->cur_row || want.cur_col != shown->cur_col));
  if (!cells_differ && !cursor_differs) return {};

  std::string out;
  if (full) out.reserve(8192);  // a whole screen of line drawing and colours fits
  GlyphWriter glyphs(style.charset, style.line_set);
  // The line-drawing set made reachable once before a whole frame.
  if (full && style.charset != Charset::Utf8) out += style.line_set.enable;
  int prow = state.row, pcol = state.col;  // where the terminal cursor is, -1 unknown
  int attr = state.attr;                   // the SGR state, -1 unknown
  const auto move_to = [&](int r, int c) {
    out += cursor_move(prow, pcol, r, c, style.moves);
    prow = r;
    pcol = c;
  };
  const auto set_attr = [&](std::uint8_t a) {
    if (a != attr) out += sgr_change(attr, a, style);
    attr = a;
  };
  const auto reset_attr = [&] {
    if (attr != kSgrDefault) out += kSgrReset;
    attr = kSgrDefault;
  };
  // A terminal larger than the screen keeps its own colours outside it:
  // there the screen's rows are erased one by one.
  const bool exact = term_rows == rows && term_cols == cols;
  const int blank = full && style.bce && style.colour && (exact || style.ech) ? commonest_blank(want, rows, cols, style.erase_bright) : -1;
  Frame cleared;
  if (blank >= 0) {
    std::fill(std::begin(cleared.cells), std::end(cleared.cells), Cell{' ', static_cast<std::uint8_t>(blank)});
    cleared.cursor_visible = true;
    if (exact) {
      move_to(0, 0);
      set_attr(static_cast<std::uint8_t>(blank));
      out += "\x1b[2J";
    } else {
      reset_attr();
      move_to(0, 0);
      out += "\x1b[2J";
      set_attr(static_cast<std::uint8_t>(blank));
      for (int r = 0; r < rows; ++r) {
        move_to(r, 0);
        out += "\x1b[" + std::to_string(cols) + "X";
      }
    }
    shown = &cleared;
  } else if (full) {
    reset_attr();
    move_to(0, 0);
    out += "\x1b[2J";
  }
  const bool was_visible = full || shown->cursor_visible;
  if (cells_differ && was_visible) out += "\x1b[?25l";  // no cursor flicker over the cells
  // Row by row, or one colour after another: the colours set once each,
  // the cursor moved more.
  std::vector<int> groups{-1};
  if (cells_differ && by_colour) {
    groups.clear();
    bool seen[256] = {};
    if (attr >= 0 && attr < 256) {
      groups.push_back(attr);
      seen[attr] = true;
    }
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        const Cell& cell = want.cells[r * kCols + c];
        if ((shown && cell == shown->cells[r * kCols + c]) || seen[cell.attr]) continue;
        seen[cell.attr] = true;
        groups.push_back(cell.attr);
      }
  }
  for (const int group : groups) {
    if (!cells_differ) break;
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) {
        const Cell& cell = want.cells[r * kCols + c];
        if ((shown && cell == shown->cells[r * kCols + c]) || (group >= 0 && cell.attr != group)) continue;
        if (prow != r || pcol != c) {
          // A short gap of cells in the colours set may be cheaper
          // rewritten than jumped over.
          const std::string move = cursor_move(prow, pcol, r, c, style.moves);
          bool fill = prow == r && pcol >= 0 && pcol < c && c - pcol <= kFillMost;
          for (int g = pcol; fill && g < c; ++g) fill = want.cells[r * kCols + g].attr == attr;
          if (fill) {
            GlyphWriter trial = glyphs;
            std::string gap;
            for (int g = pcol; g < c; ++g) trial.put(gap, want.cells[r * kCols + g].ch);
            fill = gap.size() <= move.size();
          }
          if (fill) {
            for (int g = pcol; g < c; ++g) glyphs.put(out, want.cells[r * kCols + g].ch);
          } else {
            out += move;
          }
          prow = r;
          pcol = c;
        }
        set_attr(cell.attr);
        glyphs.put(out, cell.ch);
        // A run of the same cell: the glyph once, then repeated (REP).
        // Cells in it that the terminal shows already are written again
        // as they are.  ASCII only, as terminfo's rep has it: some
        // terminals (tmux) repeat nothing after a multibyte character.
        int run = 1;
        if (style.rep && style.charset == Charset::Utf8 && cell.ch >= 0x20 && cell.ch < 0x7F)
          while (c + run < cols && want.cells[r * kCols + c + run] == cell) ++run;
        if (run >= kRepeatFrom) {
          out += "\x1b[" + std::to_string(run - 1) + "b";
          c += run - 1;
          pcol += run - 1;
        }
        // At the terminal's last column the cursor's place is uncertain
        // (pending wrap): always move explicitly after it.
        if (++pcol >= term_cols) prow = pcol = -1;
      }
    }
  }
  glyphs.end(out);
  if (want.cursor_visible) {
    if (want.cur_row < rows && want.cur_col < cols) {
      if (prow != want.cur_row || pcol != want.cur_col) move_to(want.cur_row, want.cur_col);
      if (cells_differ || !shown->cursor_visible) out += "\x1b[?25h";
    } else if (!cells_differ && was_visible) {
      out += "\x1b[?25l";
    }
  } else if (!cells_differ && was_visible) {
    out += "\x1b[?25l";
  }
  state = RenderState{prow, pcol, attr};
  return out;
}

}  // namespace

std::string render_frame(const Frame& want, const Frame* shown, int term_rows, int term_cols,
                         const RenderStyle& style, RenderState* state) {
  // Below this many bytes neither a clear nor colour by colour can pay:
  // no second rendering.
  constexpr std::size_t kClearMayPay = 512;
  const RenderState before = state ? *state : RenderState{};
  RenderState after = before;
  std::string out;
  // Each way that may be shorter, the shortest taken: over what is shown
  // or cleared first (where erases take the colours), then, for a large
  // frame, the better of the two colour by colour.
  const auto consider = [&](const Frame* over, bool by_colour) {
    RenderState st = before;
    std::string bytes = frame_bytes(want, over, term_rows, term_cols, style, st, by_colour);
    if (out.empty() || bytes.size() < out.size()) {
      out = std::move(bytes);
      after = st;
    }
  };
  // Cleared in colours: where erases take them, within the screen (a
  // larger terminal's rows are erased by ECH).
  const bool may_clear =
      shown && style.bce && style.colour && ((term_rows <= kRows && term_cols <= kCols) || style.ech);
  int differing = 0;
  for (int i = 0; may_clear && i < kCells; ++i) differing += want.cells[i] != shown->cells[i];
  // A frame that differs in most cells is drawn shorter after a clear.
  const bool over_shown = !may_clear || differing * 4 < kCells * 3;
  if (over_shown) consider(shown, false);
  bool cleared = !over_shown;
  if (!over_shown || (may_clear && out.size() > kClearMayPay)) {
    const std::size_t before_clear = out.size();
    consider(nullptr, false);
    cleared = !over_shown || out.size() < before_clear;
  }
  if (out.size() > kClearMayPay) consider(cleared ? nullptr : shown, true);
  if (state) *state = after;
  return out;
}

std::string render_update(const Frame& want, const Frame* shown, int term_rows, int term_cols,
                          const RenderStyle& style, RenderState* state) {
  bool small = shown != nullptr;
  int row = -1, first = 0, last = 0;
  const int rows = std::min(kRows, term_rows);
  const int cols = std::min(kCols, term_cols);
  for (int r = 0; r < rows && small; ++r)
    for (int c = 0; c < cols; ++c) {
      if (want.cells[r * kCols + c] == shown->cells[r * kCols + c]) continue;
      if (row < 0) {
        row = r;
        first = c;
      } else if (row != r) {
        small = false;
        break;
      }
      last = c;
    }
  if (small && row >= 0) small = last - first < kUnbracketedRun;
  std::string body = render_frame(want, shown, term_rows, term_cols, style, state);
  if (body.empty() || small) return body;
  return "\x1b[?2026h" + body + "\x1b[?2026l";
}

}  // namespace kv::platform
