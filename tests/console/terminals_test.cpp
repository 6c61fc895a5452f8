// What differs between the terminals users have: what each terminfo entry
// allows, the one line for a terminal that cannot draw, the choice of
// charset, and frames without UTF-8 or without colours read back on the
// harness's terminal.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "platform/terminal/charset.h"
#include "platform/pc/screen.h"
#include "platform/terminal/render.h"
#include "platform/terminal/caps.h"
#include "tests/harness/harness.h"

namespace {

using kv::platform::Cell;
using kv::platform::Charset;
using kv::platform::Drawable;
using kv::platform::Frame;
using kv::platform::kCols;
using kv::platform::render_frame;
using kv::platform::RenderStyle;

TEST(TermCaps, WhatEachTerminfoEntryAllows) {
  struct Case {
    const char* term;
    Drawable drawable;
    bool alt_screen, cursor_shape, mouse, colour, bce;
  };
  const Case cases[] = {
      {"xterm-256color", Drawable::Yes, true, true, true, true, true},
      {"screen", Drawable::Yes, true, false, true, true, false},
      // The Linux console's mouse comes in the old X10 form only.
      {"linux", Drawable::Yes, false, false, false, true, true},
      {"vt100", Drawable::Yes, false, false, false, false, false},
      {"dumb", Drawable::NoCursorAddressing, false, false, false, false, false},
      {"kv-no-such-terminal", Drawable::NotInTerminfo, false, false, false, false, false},
      {"", Drawable::NoName, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    const auto a = kv::platform::term_abilities(c.term, kv::platform::terminfo_entry(c.term), true);
    EXPECT_EQ(a.drawable, c.drawable);
    EXPECT_EQ(a.modes.alt_screen, c.alt_screen);
    EXPECT_EQ(a.modes.cursor_shape, c.cursor_shape);
    EXPECT_EQ(a.modes.mouse, c.mouse);
    EXPECT_EQ(a.colour, c.colour);
    EXPECT_EQ(a.bce, c.bce);
    EXPECT_EQ(a.ech, c.bce);  // these entries have both or neither
  }
  // Output that is not a terminal draws nothing, whatever TERM says.
  const auto file = kv::platform::term_abilities("xterm-256color", kv::platform::terminfo_entry("xterm-256color"), false);
  EXPECT_EQ(file.drawable, Drawable::NotATerminal);
}

TEST(TermCaps, ATerminalThatCannotDrawIsNamedInOneLine) {
  EXPECT_EQ(kv::platform::cannot_draw_text("KVLODER", "dumb", Drawable::NoCursorAddressing),
            "KVLODER: the terminal \"dumb\" cannot place the cursor; Korvane needs one that can, at least 80 x 25");
  EXPECT_EQ(kv::platform::cannot_draw_text("KVLODER", "xterm", Drawable::Yes), "");
  struct Case {
    Drawable why;
    const char* names;  // what the line must say of the terminal found
  };
  const Case cases[] = {
      {Drawable::NotATerminal, "standard output is not a terminal"},
      {Drawable::NoName, "TERM"},
      {Drawable::NotInTerminfo, "\"kv-odd\" is not in the terminfo database"},
  };
  for (const Case& c : cases) {
    const std::string s = kv::platform::cannot_draw_text("KORVAN1.EXE", "kv-odd", c.why);
    SCOPED_TRACE(s);
    EXPECT_EQ(s.rfind("KORVAN1.EXE: ", 0), 0u);
    EXPECT_NE(s.find(c.names), std::string::npos);
    EXPECT_NE(s.find("place the cursor, at least 80 x 25"), std::string::npos);
    EXPECT_EQ(s.find('\n'), std::string::npos);
  }
}

TEST(Charset, ChosenByTheOverrideElseTheLocalesCodeset) {
  struct Case {
    const char* override_value;
    const char* codeset;  // empty: the locale asked for could not be loaded
    const char* name;
    Charset want;
  };
  const Case cases[] = {
      {nullptr, "UTF-8", "C.UTF-8", Charset::Utf8},
      {nullptr, "ANSI_X3.4-1968", "C", Charset::LineDrawing},
      {nullptr, "ISO-8859-15", "de_DE@euro", Charset::LineDrawing},
      {"0", "UTF-8", "C.UTF-8", Charset::LineDrawing},
      {"1", "ANSI_X3.4-1968", "C", Charset::Utf8},
      {"yes", "ANSI_X3.4-1968", "C", Charset::LineDrawing},  // only 0 and 1 override
      {"", "UTF-8", "", Charset::Utf8},
      {nullptr, "", "en_GB.utf8", Charset::Utf8},
      {nullptr, "", "fr_FR.UTF-8", Charset::Utf8},
      {nullptr, "", "POSIX", Charset::LineDrawing},
      {nullptr, "", "", Charset::LineDrawing},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kv::platform::choose_charset(c.override_value, c.codeset, c.name), c.want)
        << (c.override_value ? c.override_value : "-") << " " << c.codeset << " " << c.name;
}

TEST(Charset, LocaleLoadedOnlyWhereItsNameLeavesTheCodesetOpen) {
  for (const char* name : {"", "C", "POSIX", "C.UTF-8", "C.utf8", "en_GB.UTF-8", "de_DE.utf8@euro"})
    EXPECT_TRUE(kv::platform::name_settles_charset(name)) << name;
  for (const char* name : {"en_US", "de_DE@euro", "ru_RU.KOI8-R", "en_US.ISO-8859-1", "C.ascii", "c"})
    EXPECT_FALSE(kv::platform::name_settles_charset(name)) << name;
}

TEST(Charset, PlainLinesAsAscii) {
  EXPECT_EQ(kv::platform::ascii_text("\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97 \xe2\x98\xbc \xe2\x86\x91\xe2\x86\x93 "
                                     "\xc3\xa9\xe2\x96\x91\r\n\a"),
            "+-+ * ^v e#\r\n\a");  // ╔═╗ ☼ ↑↓ é░
  EXPECT_EQ(kv::platform::ascii_text("a\xff" "b\xe2\x95"), "a?b??");  // not UTF-8, cut short
  for (int ch = 0; ch < 256; ++ch) {
    const char b = kv::platform::ascii_glyph(static_cast<std::uint8_t>(ch));
    EXPECT_TRUE(b >= 0x20 && b <= 0x7E) << ch;
  }
}

Frame blank_frame() {
  Frame f;
  for (Cell& c : f.cells) c = Cell{' ', 0x07};
  f.cursor_visible = false;
  return f;
}

TEST(Render, WithoutUtf8LinesAndBoxesComeFromTheLineDrawingSet) {
  // What each character reads back as on a terminal (code page 437 as the
  // harness reads it): double lines as single ones, shades as the
  // checkerboard, the glyphs the set has as themselves, the rest as ASCII.
  // Letters from 0x5F on stand between them, where the two sets differ.
  struct Case {
    std::uint8_t ch, shows;
  };
  const Case cases[] = {
      {0xC4, 0xC4}, {'q', 'q'}, {0xB3, 0xB3}, {'x', 'x'}, {0xDA, 0xDA}, {0xBF, 0xBF}, {0xC0, 0xC0},
      {0xD9, 0xD9}, {'_', '_'}, {0xC3, 0xC3}, {0xB4, 0xB4}, {0xC2, 0xC2}, {0xC1, 0xC1}, {0xC5, 0xC5},
      {0xCD, 0xC4}, {'l', 'l'}, {0xBA, 0xB3}, {0xC9, 0xDA}, {0xBB, 0xBF}, {0xC8, 0xC0}, {0xBC, 0xD9},
      {0xCC, 0xC3}, {0xB9, 0xB4}, {0xCB, 0xC2}, {0xCA, 0xC1}, {0xCE, 0xC5}, {'~', '~'}, {0xB0, 0xB1},
      {0xB1, 0xB1}, {0xB2, 0xB1}, {0xF8, 0xF8}, {0xF1, 0xF1}, {0xFA, 0xFA}, {0xE3, 0xE3}, {0x9C, 0x9C},
      {'a', 'a'}, {0x0F, '*'}, {0x18, '^'}, {0x19, 'v'}, {0x82, 'e'}, {0xDB, '#'}, {'`', '`'},
      {0x00, ' '}, {0xFF, ' '},
  };
  Frame f = blank_frame();
  int i = 0;
  for (const Case& c : cases) f.cells[kCols + i++] = Cell{c.ch, 0x07};
  const RenderStyle line_drawing{Charset::LineDrawing, true};
  Frame g = f;
  g.cells[3 * kCols] = Cell{0xCD, 0x1F};
  g.cells[3 * kCols + 1] = Cell{'z', 0x1F};
  g.cells[3 * kCols + 2] = Cell{0xBA, 0x1F};
  const std::string full = render_frame(f, nullptr, 25, 80, line_drawing);
  const std::string diff = render_frame(g, &f, 25, 80, line_drawing);
  for (const std::string* out : {&full, &diff})
    for (unsigned char b : *out) ASSERT_LT(b, 0x80) << "in " << *out;

  kvtest::VtScreen t(25, 80);
  t.feed(full);
  t.feed(diff);
  // After a frame the ASCII set is back.
  t.feed("\x1b[6;1Hqx");
  i = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(t.cell(1, i).ch, c.shows) << "code 0x" << std::hex << int(c.ch);
    ++i;
  }
  EXPECT_EQ(t.cell(3, 0).ch, 0xC4);
  EXPECT_EQ(t.cell(3, 1).ch, 'z');
  EXPECT_EQ(t.cell(3, 2).ch, 0xB3);
  EXPECT_EQ(t.cell(5, 0).ch, 'q');
  EXPECT_EQ(t.cell(5, 1).ch, 'x');
}

TEST(Render, AFullRepaintClearsInTheCommonestBlankWhereErasedCellsTakeTheColours) {
  // A loader-like screen: blue blanks, a title, a few grey blanks, a
  // blinking blank (an erased cell would not blink).  Each terminal starts
  // with something else on it; the repaint must show the frame cell by
  // cell, leave a larger terminal's cells outside it blank in its own
  // colours, and write far less where the terminal erases in colour.
  Frame f = blank_frame();
  for (Cell& c : f.cells) c = Cell{' ', 0x1F};
  const std::string title = "Korvane";
  for (std::size_t i = 0; i < title.size(); ++i) f.cells[2 * kCols + 30 + static_cast<int>(i)] = Cell{static_cast<std::uint8_t>(title[i]), 0x1E};
  for (int i = 0; i < 5; ++i) f.cells[20 * kCols + i] = Cell{' ', 0x07};
  f.cells[24 * kCols + 79] = Cell{' ', 0x9F};
  f.cells[12 * kCols + 40] = Cell{'X', 0x4F};
  f.cursor_visible = true;
  f.cur_row = 24;
  f.cur_col = 0;
  struct Case {
    const char* what;
    int rows, cols;
    RenderStyle style;
    bool short_repaint;
  };
  const Case cases[] = {
      {"80 x 25, bce", 25, 80, {Charset::Utf8, true, true, false}, true},
      {"larger, bce and ech", 30, 100, {Charset::Utf8, true, true, true}, true},
      {"larger, bce without ech", 30, 100, {Charset::Utf8, true, true, false}, false},
      {"no bce", 25, 80, {Charset::Utf8, true, false, true}, false},
  };
  // The screen before: a menu-like one, every cell written (a shade).
  Frame menu = blank_frame();
  for (Cell& c : menu.cells) c = Cell{0xB0, 0x13};
  const std::size_t plain = render_frame(f, nullptr, 25, 80).size();
  kv::platform::RenderState in_menu_colours;
  in_menu_colours.attr = 0x13;
  const std::size_t plain_diff = render_frame(f, &menu, 25, 80, {}, &in_menu_colours).size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool over_menu : {false, true}) {
      SCOPED_TRACE(over_menu ? "over the menu" : "repaint");
      kvtest::VtScreen t(c.rows, c.cols);
      t.feed("\x1b[0;45;33m\x1b[2J\x1b[5;5Hold text\x1b[0m\x1b[?7l");
      if (over_menu) t.feed(render_frame(menu, nullptr, c.rows, c.cols));
      kv::platform::RenderState state;
      if (over_menu) state.attr = 0x13;
      const std::string out = render_frame(f, over_menu ? &menu : nullptr, c.rows, c.cols, c.style, &state);
      t.feed(out);
      for (int r = 0; r < c.rows; ++r)
        for (int col = 0; col < c.cols; ++col) {
          const bool inside = r < 25 && col < 80;
          const Cell want = inside ? f.cells[r * kCols + col] : Cell{' ', 0x07};
          ASSERT_EQ(t.cell(r, col).ch, want.ch) << r << "," << col;
          ASSERT_EQ(t.cell(r, col).attr, want.attr) << r << "," << col;
        }
      EXPECT_EQ(t.cursor_row(), 24);
      EXPECT_EQ(t.cursor_col(), 0);
      // The colours left are those of the last cell written (bottom right).
      EXPECT_EQ(state.attr, 0x9F);
      const std::size_t before = over_menu ? plain_diff : plain;
      if (c.short_repaint)
        EXPECT_LT(out.size() * 4, before) << out.size() << " bytes";
      else
        EXPECT_EQ(out.size(), before);
    }
  }
}

TEST(Render, RunsOfOneCellAreSentOnceAndRepeatedWhereTheTerminalCan) {
  // Runs of ASCII letters: one short of the repeat and just long enough,
  // one up to the last column, one broken by a colour; runs of a shade
  // and a double line, which are not ASCII; then an update that changes
  // cells inside a run.  Each reads back cell by cell; without the
  // ability (or without UTF-8, where the line drawing set is shifted in
  // and out) nothing is repeated.
  Frame f = blank_frame();
  for (int c = 0; c < 80; ++c) f.cells[c] = Cell{'#', 0x13};
  for (int c = 10; c < 15; ++c) f.cells[kCols + c] = Cell{'x', 0x1F};   // 5: written out
  for (int c = 20; c < 26; ++c) f.cells[kCols + c] = Cell{'y', 0x1F};   // 6: repeated
  for (int c = 40; c < 60; ++c) f.cells[kCols + c] = Cell{0xB0, 0x1F};  // not ASCII: written out
  for (int c = 70; c < 80; ++c) f.cells[2 * kCols + c] = Cell{0xCD, 0x4E};
  for (int c = 0; c < 30; ++c) f.cells[3 * kCols + c] = Cell{'z', static_cast<std::uint8_t>(c < 15 ? 0x1F : 0x2F)};
  f.cursor_visible = true;
  f.cur_row = 5;
  f.cur_col = 3;
  Frame g = f;
  for (int c = 40; c < 60; ++c) g.cells[c] = Cell{'-', 0x13};
  g.cells[3 * kCols + 7] = Cell{'Q', 0x1F};
  struct Case {
    const char* what;
    int cols;
    RenderStyle style;
    bool repeats;
  };
  const Case cases[] = {
      {"rep", 80, {Charset::Utf8, true, false, false, true}, true},
      {"rep, wider terminal", 100, {Charset::Utf8, true, false, false, true}, true},
      {"rep without colours", 80, {Charset::Utf8, false, false, false, true}, true},
      {"rep, line drawing set", 80, {Charset::LineDrawing, true, false, false, true}, false},
      {"no rep", 80, {Charset::Utf8, true, false, false, false}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RenderStyle without = c.style;
    without.rep = false;
    kvtest::VtScreen t(25, c.cols), u(25, c.cols);
    t.feed("\x1b[?7l");
    u.feed("\x1b[?7l");
    const std::string full = render_frame(f, nullptr, 25, c.cols, c.style);
    const std::string diff = render_frame(g, &f, 25, c.cols, c.style);
    t.feed(full);
    u.feed(render_frame(f, nullptr, 25, c.cols, without));
    for (int r = 0; r < 25; ++r)
      for (int col = 0; col < c.cols; ++col) ASSERT_EQ(t.cell(r, col).ch, u.cell(r, col).ch) << r << "," << col;
    t.feed(diff);
    u.feed(render_frame(g, &f, 25, c.cols, without));
    for (int r = 0; r < 25; ++r)
      for (int col = 0; col < c.cols; ++col) {
        ASSERT_EQ(t.cell(r, col).ch, u.cell(r, col).ch) << r << "," << col;
        ASSERT_EQ(t.cell(r, col).attr, u.cell(r, col).attr) << r << "," << col;
      }
    EXPECT_EQ(t.cursor_row(), 5);
    EXPECT_EQ(t.cursor_col(), 3);
    // The ASCII runs of six or more repeated: the top row (79 more), y
    // (5), the z in each colour (14); the x (5 cells) not, nor the shade
    // and the double line; in the update the dashes (19 more).
    const bool rep_full = full.find("\x1b[79b") != std::string::npos && full.find("\x1b[5b") != std::string::npos &&
                          full.find("\x1b[14b") != std::string::npos;
    EXPECT_EQ(rep_full, c.repeats) << full;
    EXPECT_EQ(full.find("\x1b[4b"), std::string::npos);
    // Every repeat follows an ASCII character.
    for (const std::string* out : {&full, &diff})
      for (std::size_t at = out->find("\x1b["); at != std::string::npos; at = out->find("\x1b[", at + 1)) {
        std::size_t end = at + 2;
        while (end < out->size() && std::isdigit(static_cast<unsigned char>((*out)[end]))) ++end;
        if (end == at + 2 || end >= out->size() || (*out)[end] != 'b') continue;
        ASSERT_GT(at, 0u);
        const auto before = static_cast<unsigned char>((*out)[at - 1]);
        EXPECT_TRUE(before >= 0x20 && before < 0x7F) << "repeat after byte " << int(before) << " at " << at;
      }
    EXPECT_EQ(diff.find("\x1b[19b") != std::string::npos, c.repeats) << diff;
  }
}

TEST(Render, WithoutColoursColouredBackgroundsShowInReverseVideo) {
  // The menu's field is coloured and its bar black: in reverse video and
  // not, so the bar still shows.
  struct Case {
    std::uint8_t attr, shows;
  };
  const Case cases[] = {
      {0x4F, 0x70}, {0x47, 0x70}, {0x30, 0x70}, {0x1F, 0x70}, {0x70, 0x70},
      {0x0B, 0x07}, {0x0F, 0x07}, {0x07, 0x07}, {0x00, 0x07}, {0x8E, 0x87}, {0xCF, 0xF0},
  };
  Frame f = blank_frame();
  int i = 0;
  for (const Case& c : cases) f.cells[2 * kCols + i++] = Cell{'X', c.attr};
  const std::string out = render_frame(f, nullptr, 25, 80, RenderStyle{Charset::Utf8, false});
  // No colour is asked for at all.
  EXPECT_EQ(out.find("[0;3"), std::string::npos) << out;
  EXPECT_EQ(out.find(";4"), std::string::npos) << out;
  kvtest::VtScreen t(25, 80);
  t.feed(out);
  i = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(t.cell(2, i).attr, c.shows) << "attribute 0x" << std::hex << int(c.attr);
    ++i;
  }
}

}  // namespace

namespace colours_and_lines {

using kv::platform::Palette;
using kv::platform::TermEnv;

// What the environment adds: GNU screen's mouse stays off (screen holds a
// lone Esc back while reports are on) unless asked for; the PC's colours
// where the entry has 256 or more, direct where it or COLORTERM says so;
// the cursor's reset from the entry's Se.
TEST(TermCaps, TheEnvironmentDecidesTheMouseUnderScreenAndThePalette) {
  struct Case {
    const char* what;
    const char* term;
    TermEnv env;
    bool mouse;
    Palette palette;
    const char* cursor_reset;
  };
  const Case cases[] = {
      {"screen outside GNU screen", "screen", {}, true, Palette::Terminal, "\x1b[0 q"},
      {"inside GNU screen", "screen", {"1234.pts-0.host", nullptr, nullptr, nullptr}, false, Palette::Terminal, "\x1b[0 q"},
      {"GNU screen, mouse asked for", "screen", {"1234.pts-0.host", nullptr, "1", nullptr}, true, Palette::Terminal,
       "\x1b[0 q"},
      {"STY of an outer screen, tmux inside", "tmux-256color", {"1234.pts-0.host", nullptr, nullptr, nullptr}, true,
       Palette::Indexed256, "\x1b[0 q"},
      {"256 colours", "xterm-256color", {}, true, Palette::Indexed256, "\x1b[0 q"},
      {"COLORTERM truecolor", "xterm-256color", {nullptr, "truecolor", nullptr, nullptr}, true, Palette::Direct,
       "\x1b[0 q"},
      {"COLORTERM 24bit", "xterm-256color", {nullptr, "24bit", nullptr, nullptr}, true, Palette::Direct, "\x1b[0 q"},
      {"the entry's RGB", "xterm-direct", {}, true, Palette::Direct, "\x1b[0 q"},
      {"the terminal's own sixteen asked for", "xterm-256color", {nullptr, "truecolor", nullptr, "terminal"}, true,
       Palette::Terminal, "\x1b[0 q"},
      {"8 colours keep the sixteen, COLORTERM or not", "xterm", {nullptr, "truecolor", nullptr, nullptr}, true,
       Palette::Terminal, "\x1b[0 q"},
      {"the Linux console", "linux", {nullptr, "truecolor", nullptr, nullptr}, false, Palette::Terminal, "\x1b[0 q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto a = kv::platform::term_abilities(c.term, kv::platform::terminfo_entry(c.term), true, c.env);
    EXPECT_EQ(a.modes.mouse, c.mouse);
    EXPECT_EQ(a.palette, c.palette);
    EXPECT_EQ(a.cursor_reset, c.cursor_reset);
    // Erased cells lose a bright foreground on the Linux console only; a
    // multiplexer keeps the alternate screen as it is when entered again.
    EXPECT_EQ(a.erase_bright, std::string_view(c.term) != "linux");
    EXPECT_EQ(a.alt_reentry_clears, c.env.sty == nullptr || std::string_view(c.term).substr(0, 6) != "screen");
  }
  TermEnv tmux;
  tmux.tmux = "/tmp/tmux-0/default,42,0";
  EXPECT_FALSE(kv::platform::term_abilities("tmux-256color", kv::platform::terminfo_entry("tmux-256color"), true, tmux)
                   .alt_reentry_clears);
}

// Each of the sixteen PC colours, as foreground and (the first eight) as
// background, decoded back to its RGB by the emulator: the VGA value in
// direct colour; with 256 colours the entry nearest to it in xterm's cube
// and grey ramp (the emulator's own table decodes it).
TEST(Render, PcColoursGoOutAsTheirOwnValues) {
  constexpr std::uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF,
                                      0xFFFF55, 0xFFFFFF};
  // 0x0000AF, 0x00AF00, ... 0xA8A8A8 and 0x585858 in xterm's table.
  constexpr int k256[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
  for (const Palette palette : {Palette::Direct, Palette::Indexed256}) {
    SCOPED_TRACE(static_cast<int>(palette));
    Frame f = blank_frame();
    for (int c = 0; c < 16; ++c) f.cells[kCols + c] = Cell{'X', static_cast<std::uint8_t>(c)};
    for (int c = 0; c < 8; ++c) f.cells[2 * kCols + c] = Cell{'X', static_cast<std::uint8_t>(c << 4 | 0x0F)};
    RenderStyle style;
    style.palette = palette;
    kvtest::VtScreen t(25, 80);
    t.feed(render_frame(f, nullptr, 25, 80, style));
    kvtest::VtScreen table(1, 80);
    for (int c = 0; c < 16; ++c) table.feed("\x1b[38;5;" + std::to_string(k256[c]) + "mX");
    for (int c = 0; c < 16; ++c) {
      const std::uint32_t want = palette == Palette::Direct ? kVga[c] : table.rgb(0, c).fg;
      EXPECT_EQ(t.rgb(1, c).fg, want) << "colour " << c;
      if (c < 8) {
        EXPECT_EQ(t.rgb(2, c).bg, want) << "background " << c;
      }
      // The sequence itself: the VGA value, or the entry nearest to it
      // (from 16 on: the first sixteen are the theme's), on black.
      const std::uint32_t v = kVga[c];
      const std::string fg = palette == Palette::Direct ? "2;" + std::to_string(v >> 16) + ";" +
                                                              std::to_string(v >> 8 & 0xFF) + ";" +
                                                              std::to_string(v & 0xFF)
                                                        : "5;" + std::to_string(k256[c]);
      const std::string bg = palette == Palette::Direct ? "2;0;0;0" : "5;16";
      EXPECT_EQ(kv::platform::palette_sgr(static_cast<std::uint8_t>(c), palette), "\x1b[0;38;" + fg + ";48;" + bg + "m");
    }
  }
  EXPECT_EQ(kv::platform::palette_sgr(0x9E, Palette::Direct), "\x1b[0;38;2;255;255;85;48;2;0;0;170;5m");
  EXPECT_EQ(kv::platform::palette_sgr(0x1E, Palette::Terminal), kv::platform::attr_sgr(0x1E));
}

// The Linux console ignores ESC ( 0 in its UTF-8 mode: its entry's own
// strings make the lines (enacs once, SO and SI around each run), and
// what is not a line goes out in the normal set, where its acsc maps
// "+ , - . 0" to arrows and a block.
TEST(Render, LinesThroughTheEntrysOwnStrings) {
  const kv::platform::TermInfo linux_entry = kv::platform::terminfo_entry("linux");
  RenderStyle style{Charset::LineDrawing, true};
  style.line_set = kv::platform::term_abilities("linux", linux_entry, true).line_set;
  Frame f = blank_frame();
  const std::string row = kvtest::cp437("║░│ [ 1 ]..│.┌─0+,-");
  for (std::size_t i = 0; i < row.size(); ++i) f.cells[kCols + i] = Cell{static_cast<std::uint8_t>(row[i]), 0x1F};
  const std::string out = render_frame(f, nullptr, 25, 80, style);
  EXPECT_EQ(out.find("\x1b(0"), std::string::npos) << out;
  EXPECT_EQ(out.find("\x1b)0"), out.rfind("\x1b)0")) << "enacs once";
  EXPECT_NE(out.find("\x1b)0"), std::string::npos);
  EXPECT_NE(out.find("\x0e" "xax\x0f" " [ 1 ].." "\x0e" "x\x0f" "." "\x0e" "lq\x0f" "0+,-"), std::string::npos)
      << out;
  // Its font has no scan lines: the upper and lower half blocks as their
  // stand-ins, outside the set.
  Frame halves = blank_frame();
  halves.cells[0] = Cell{0xDF, 0x07};
  halves.cells[1] = Cell{0xDC, 0x07};
  halves.cells[2] = Cell{0xC4, 0x07};
  EXPECT_NE(render_frame(halves, nullptr, 25, 80, style).find("-_\x0eq\x0f"), std::string::npos);
  Frame g = f;
  g.cells[kCols + 13] = Cell{'.', 0x1F};  // a dot where a corner was, before a line
  const std::string diff = render_frame(g, &f, 25, 80, style);
  EXPECT_EQ(diff.find('\x0e'), std::string::npos) << diff;

  // Without acsc or the shift strings: the ASCII stand-ins.
  style.line_set = kv::platform::line_set_from("", "", "", "");
  const std::string plain = render_frame(f, nullptr, 25, 80, style);
  EXPECT_NE(plain.find("|#| [ 1 ]..|.+-0+,-"), std::string::npos) << plain;
  for (char c : plain) EXPECT_NE(c, '\x0e');
  // An acsc without some lines: those go out as stand-ins, the rest shifted.
  style.line_set = kv::platform::line_set_from("", "\x1b(0", "\x1b(B", "qqxx");
  const std::string part = render_frame(f, nullptr, 25, 80, style);
  EXPECT_NE(part.find("\x1b(0x\x1b(B#\x1b(0x\x1b(B [ 1 ]..\x1b(0x\x1b(B.+\x1b(0q\x1b(B0+,-"), std::string::npos) << part;

  // The fullest map an entry offers: the arrows and block where its acsc
  // names them, the DEC set's checkerboard and stand-ins elsewhere.
  struct Entry {
    const char* term;
    const char* out;
  };
  const Entry entries[] = {{"screen", "\x0e-.a0q\x0f" "A"},
                           {"tmux-256color", "\x0e-.a0q\x0f" "A"},
                           {"xterm-256color", "^v\x1b(0a\x1b(B#\x1b(0q\x1b(BA"}};
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.term);
    const kv::platform::LineSet set =
        kv::platform::term_abilities(e.term, kv::platform::terminfo_entry(e.term), true).line_set;
    kv::platform::GlyphWriter w(Charset::LineDrawing, set);
    std::string written;
    for (const char ch : kvtest::cp437("↑↓░█─A")) w.put(written, static_cast<std::uint8_t>(ch));
    w.end(written);
    EXPECT_EQ(written, e.out);
  }
}

}  // namespace colours_and_lines
