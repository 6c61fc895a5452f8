// The harness checked against /bin/sh and printf, so that it can be
// trusted before the programs under test exist.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <cstdio>
#include <set>

#include "tests/harness/golden.h"
#include "tests/harness/harness.h"

using namespace kvtest;
using namespace std::chrono_literals;

namespace {

// The second "sh" becomes $0 of the script, so `args` start at $1. Everything else keeps the
// defaults of Options: 25 x 80, UTF-8, the test's own directory.
Options sh(const std::string& script, std::vector<std::string> args = {}) {
  Options o;
  o.argv = {"/bin/sh", "-c", script, "sh"};
  for (auto& a : args) o.argv.push_back(a);
  return o;
}

// Shows exactly these bytes on the terminal and waits for the end.
void show(Pty& pty) { ASSERT_EQ(pty.wait_exit(), 0) << pty.dump(); }
// The bytes travel as $1 and go through '%s', so neither the shell nor printf interprets
// backslashes or percent signs in them. No line end is added, which leaves the cursor right behind
// the last character.
Options printing(const std::string& bytes) { return sh("printf '%s' \"$1\"", {bytes}); }

}  // namespace

// ANSI numbers red 1 and blue 4, the PC the other way round, so "31;44" must give 1 * 16 + 4 =
// 0x14. Bright foregrounds add 8. The background has only three bits because 0x80 means blink:
// reversed light magenta on blue therefore gives 0x51, not 0xD1. "5;97;41" adds up as 0x80 + 0x40
// + 0x0F = 0xCF.
TEST(Harness, ColoursDecodeToPcAttributes) {
  struct Case {
    const char* sgr;
    std::uint8_t attr;
  } cases[] = {
      {"0", 0x07},          // terminal defaults: light gray on black
      {"31;44", 0x14},      // ANSI red on ANSI blue: PC red 4 on PC blue 1
      {"36;45", 0x53},      // cyan on magenta
      {"32;43", 0x62},      // green on brown
      {"93;40", 0x0E},      // bright yellow
      {"94;47", 0x79},      // light blue on light gray
      {"90;42", 0x28},      // dark gray on green
      {"5;97;41", 0xCF},    // blink, white on red
      {"7;32", 0x20},       // reverse: black on green
      {"7;95;44", 0x51},    // reverse of light magenta on blue: blue on magenta
      {"38;5;12;48;5;1", 0x49},  // 256-colour indexes below 16
      {"38;2;255;255;255;48;2;0;0;238", 0x1F},  // RGB, nearest PC colour
  };
  std::string bytes;
  // The leading 0 resets what the case before it set, and the single X puts case i in column i of
  // row 0.
  for (auto& c : cases) bytes += std::string("\x1b[0;") + c.sgr + "mX";
  Pty pty(printing(bytes));
  show(pty);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].sgr);
    EXPECT_EQ(pty.cell(0, static_cast<int>(i)).ch, 'X');
    EXPECT_EQ(pty.cell(0, static_cast<int>(i)).attr, cases[i].attr);
  }
}

// Each glyph takes one column, so entry i of the table is read back from column i of row 0; the
// table has to stay shorter than the 80 columns.
TEST(Harness, GlyphsDecodeToCodePage437) {
  struct Case {
    const char* utf8;
    std::uint8_t code;
  } cases[] = {
      {"\u263A", 0x01}, {"\u2022", 0x07}, {"\u25D9", 0x0A}, {"\u263C", 0x0F},
      {"\u25BA", 0x10}, {"\u2191", 0x18}, {"\u221F", 0x1C}, {"\u25BC", 0x1F},
      {"A", 'A'},       {"~", '~'},       {"\u2302", 0x7F}, {"\u00C7", 0x80},
      {"\u00E9", 0x82}, {"\u0192", 0x9F}, {"\u2591", 0xB0}, {"\u2502", 0xB3},
      {"\u2557", 0xBB}, {"\u2500", 0xC4}, {"\u2554", 0xC9}, {"\u2550", 0xCD},
      {"\u2588", 0xDB}, {"\u2580", 0xDF}, {"\u03B1", 0xE0}, {"\u00DF", 0xE1},
      {"\u2261", 0xF0}, {"\u00B0", 0xF8}, {"\u25A0", 0xFE}, {"\u00A0", 0xFF},
      {" ", ' '},
  };
  std::string bytes;
  for (auto& c : cases) bytes += c.utf8;
  Pty pty(printing(bytes));
  show(pty);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].utf8);
    EXPECT_EQ(pty.cell(0, static_cast<int>(i)).ch, cases[i].code);
  }
  EXPECT_EQ(pty.cell(5, 5).ch, ' ');  // never written
  EXPECT_EQ(pty.cell(5, 5).attr, 0x07);
  // "A" and "~" are entries 8 and 9 of the table, counted from 0.
  EXPECT_EQ(pty.text(0, 8, 2), "A~");
  // These four stand side by side in the table, as 0xC4 0xC9 0xCD 0xDB. The next check swaps two
  // of them and must find nothing, so the search has to respect order.
  EXPECT_TRUE(pty.screen_contains(cp437("\u2500\u2554\u2550\u2588")));
  EXPECT_FALSE(pty.screen_contains(cp437("\u2550\u2554")));
}

TEST(Harness, CodePage437TableIsOneToOne) {
  std::set<char32_t> seen;
  // Starts at 1 because code 0 maps to 0, which is no character to map back.
  for (int c = 1; c < 256; ++c) {
    char32_t u = cp437_to_unicode(static_cast<std::uint8_t>(c));
    // insert() reports false in `second` when an earlier code already had this character.
    EXPECT_TRUE(seen.insert(u).second) << "code " << c;
    EXPECT_EQ(unicode_to_cp437(u), c);
    // Only 0x20 may become U+0020. 0xFF looks blank too but has to stay the no-break space, or the
    // way back would be ambiguous.
    EXPECT_TRUE(c == ' ' || u != U' ') << "code " << c << " shown as a plain blank";
  }
  EXPECT_EQ(unicode_to_cp437(U'\u4E00'), -1);
  EXPECT_EQ(cp437("\u2554\u2550x"), "\xC9\xCDx");
  EXPECT_EQ(utf8("\xC9\xCDx"), "\u2554\u2550x");
}

TEST(Harness, CursorPositionAndVisibility) {
  // The escape sequence counts from 1 and the accessors from 0: row 5, column 10 is (4, 9), and
  // the two letters move the cursor on to column 11.
  Pty pty(printing("\x1b[5;10Hab"));
  show(pty);
  EXPECT_EQ(pty.cursor_row(), 4);
  EXPECT_EQ(pty.cursor_col(), 11);
  EXPECT_TRUE(pty.cursor_visible());
  EXPECT_EQ(pty.text(4, 9, 2), "ab");

  Pty hidden(printing("\x1b[?25l\x1b[25;1H"));
  show(hidden);
  EXPECT_FALSE(hidden.cursor_visible());
  EXPECT_EQ(hidden.cursor_row(), 24);
  EXPECT_EQ(hidden.cursor_col(), 0);

  // Parameter 3 asks for a blinking underline, while cursor_shape() counts shapes without regard
  // to blinking, hence 2.
  Pty shown(printing("\x1b[?25l\x1b[?25h\x1b[3 q"));  // DECSCUSR: CSI Ps SP q
  show(shown);
  EXPECT_TRUE(shown.cursor_visible());
  EXPECT_EQ(shown.cursor_shape(), 2);  // underline
}

TEST(Harness, AlternateScreenIsTracked) {
  // Each `read x` holds the program in one state until the test sends "\r", which the terminal's
  // default input settings turn into the line end that read needs. The doubled backslashes leave
  // \033 for the shell's printf to decode.
  Pty pty(sh("printf 'main\\033[?1049h\\033[Halt'; read x; printf '\\033[?1049l'; read x"));
  ASSERT_TRUE(pty.wait_row(0, "alt")) << pty.dump();
  EXPECT_TRUE(pty.alt_screen());
  EXPECT_FALSE(pty.screen_contains("main"));
  pty.send("\r");
  // The switch back comes some time after the key was sent, so it has to be waited for and not
  // just checked.
  ASSERT_TRUE(pty.wait_for([&] { return !pty.alt_screen(); })) << pty.dump();
  EXPECT_TRUE(pty.wait_row(0, "main"));
  EXPECT_FALSE(pty.screen_contains("alt"));
  pty.send("\r");
  EXPECT_EQ(pty.wait_exit(), 0);
}

TEST(Harness, BottomRightCellAndScrolls) {
  // Filling the last column of the last row leaves the wrap pending; only a further character or a
  // line feed would scroll.
  Pty pty(printing("\x1b[25;80HZ"));
  show(pty);
  EXPECT_EQ(pty.cell(24, 79).ch, 'Z');
  EXPECT_EQ(pty.scroll_count(), 0);

  // The line feed on the bottom row moves everything up by one: Z goes from row 24 to row 23 in
  // the same column, and "top" leaves the screen.
  Pty scrolled(printing("\x1b[1;1Htop\x1b[25;80HZ\n"));
  show(scrolled);
  EXPECT_GE(scrolled.scroll_count(), 1);
  EXPECT_EQ(scrolled.cell(23, 79).ch, 'Z');
  EXPECT_FALSE(scrolled.screen_contains("top"));
}

TEST(Harness, BellsAndMouseModeAreTracked) {
  // 1003 asks for all motion, which is mode 3. 1006 only selects the SGR form of the reports and
  // must not change the mode.
  Pty pty(printing("\a\a\x1b[?1003h\x1b[?1006h"));
  show(pty);
  EXPECT_EQ(pty.bell_count(), 2);
  EXPECT_EQ(pty.mouse_mode(), 3);
  Pty off(printing("\x1b[?1003h\x1b[?1003l"));
  show(off);
  EXPECT_EQ(off.mouse_mode(), 0);
}

TEST(Harness, InputBytesArriveAsSent) {
  // A report reads button;column;row counted from 1, so mouse_press(4, 9) becomes 0;10;5. "M" is a
  // press or a move, "m" a release, and 35 is 32 for motion plus 3 for no button held.
  const std::string expected =
      "\x1b[<0;10;5M\x1b[<0;10;5m\x1b[<35;80;1M"
      "\x1b[<0;1;25M\x1b[<0;1;25m\x1b[<2;3;2M\x1bOP";
  TempDir dir;
  // Raw mode hands bytes over without waiting for a line end, and -echo keeps them off the screen.
  // head stops after exactly the expected number, so "done" appears only once they have all
  // arrived.
  Options o = sh("stty raw -echo; echo ready; head -c " + std::to_string(expected.size()) +
                 " > got; echo done");
  o.cwd = dir.path();
  Pty pty(o);
  // Input sent before stty has run would still meet the line-by-line settings.
  ASSERT_TRUE(pty.wait_text("ready")) << pty.dump();
  pty.mouse_press(4, 9);
  pty.mouse_release(4, 9);
  pty.mouse_move(0, 79);
  pty.click(24, 0);
  pty.mouse_press(1, 2, 2);
  pty.send(keys::F1);
  ASSERT_TRUE(pty.wait_text("done")) << pty.dump();
  EXPECT_EQ(read_file(dir.path() + "/got"), expected);
  EXPECT_EQ(pty.wait_exit(), 0);
}

TEST(Harness, LoneEscIsPacedBeforeTheNextByte) {
  TempDir dir;
  // "min 1 time 0" lets a read return with a single byte, and the two head calls take one byte
  // each, so Esc and x land in separate files.
  Options o = sh("stty raw -echo min 1 time 0; echo ready; "
                 "head -c 1 >a; date +%s%N >t1; head -c 1 >b; date +%s%N >t2; echo done");
  o.cwd = dir.path();
  Pty pty(o);
  ASSERT_TRUE(pty.wait_text("ready")) << pty.dump();
  auto t0 = std::chrono::steady_clock::now();
  pty.send_esc();
  pty.send("x");
  // The time is taken on the sending side: the pause has to lie between the Esc and the x, so both
  // calls together cannot return sooner.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 90ms);
  ASSERT_TRUE(pty.wait_text("done")) << pty.dump();
  EXPECT_EQ(read_file(dir.path() + "/a"), "\x1b");
  EXPECT_EQ(read_file(dir.path() + "/b"), "x");
}

TEST(Harness, EnvironmentSizeAndDirectory) {
  TempDir dir;
  // ${KVTEST_GONE-unset} prints "unset" only when the variable does not exist; an empty one would
  // print nothing.
  Options o = sh("echo \"[$TERM:$KVTEST_FOO:${KVTEST_GONE-unset}:$(pwd)]\"; stty size; read x; stty size; read x");
  o.env["KVTEST_FOO"] = "bar";
  o.env["KVTEST_GONE"] = "here";
  // The name is in both `env` and `unset_env`; removal has to win.
  o.unset_env.push_back("KVTEST_GONE");
  o.cwd = dir.path();
  o.rows = 10;
  o.cols = 40;
  Pty pty(o);
  ASSERT_TRUE(pty.wait_text("10 40")) << pty.dump();
  EXPECT_EQ(pty.rows(), 10);
  // Compared only up to the colon before the directory: those 26 characters fit the 40 columns,
  // while the path may wrap.
  EXPECT_TRUE(pty.screen_contains("[xterm-256color:bar:unset:")) << pty.dump();
  // Resized while the shell waits in `read`, so the second `stty size` runs with the new size in
  // place.
  pty.resize(30, 100);
  pty.send("\r");
  ASSERT_TRUE(pty.wait_text("30 100")) << pty.dump();
  EXPECT_EQ(pty.cols(), 100);
  pty.send("\r");
  EXPECT_EQ(pty.wait_exit(), 0);
}

TEST(Harness, ExitStatusSignalsAndHangup) {
  Pty three(sh("exit 3"));
  EXPECT_EQ(three.wait_exit(), 3);
  EXPECT_TRUE(three.exited());

  Pty term(sh("kill -TERM $$"));
  EXPECT_EQ(term.wait_exit(), 128 + SIGTERM);

  // exec makes sleep the very process the Pty waits for, so the hangup's signal shows up in its
  // status as 128 + SIGHUP.
  Pty hung(sh("echo ready; exec sleep 60"));
  ASSERT_TRUE(hung.wait_text("ready"));
  EXPECT_FALSE(hung.exited());
  hung.hangup();
  EXPECT_EQ(hung.wait_exit(), 128 + SIGHUP);

  // A program that cannot be started ends with 127, the status shells use for a command not found.
  // The values follow the order of the fields in Options; utf8 keeps its default.
  Pty missing(Options{{"/nonexistent/program"}, {}, {}, {}, 25, 80});
  EXPECT_EQ(missing.wait_exit(), 127);
}

TEST(Harness, WaitsEndAtTheirDeadline) {
  Pty pty(sh("echo ready; exec sleep 60"));
  ASSERT_TRUE(pty.wait_text("ready"));
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(pty.wait_text("never", 200ms));
  EXPECT_EQ(pty.wait_exit(100ms), -1);
  auto took = std::chrono::steady_clock::now() - t0;
  // 200 ms and 100 ms must both be used up. The upper bound leaves room for a slow machine but
  // stays under the default of ten seconds, so a wait that ignored its timeout would show.
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 2s);
  EXPECT_FALSE(pty.wait_row(0, "never", 50ms));
  EXPECT_TRUE(pty.wait_row(0, "ready", 50ms));
}  // the destructor kills the sleeper

TEST(Harness, TerminalSettingsOfTheSlave) {
  // "changed" is printed after stty, so seeing it means the new settings are in force. The first
  // `read` keeps the defaults in place until they have been checked.
  Pty pty(sh("echo ready; read x; stty -echo -icanon; echo changed; read x"));
  ASSERT_TRUE(pty.wait_text("ready"));
  EXPECT_TRUE(pty.termios_echo());
  EXPECT_TRUE(pty.termios_canonical());
  pty.send("\r");
  ASSERT_TRUE(pty.wait_text("changed")) << pty.dump();
  EXPECT_FALSE(pty.termios_echo());
  EXPECT_FALSE(pty.termios_canonical());
  EXPECT_EQ(pty.termios_lflag() & ECHO, 0u);
  pty.send("\r");
  EXPECT_EQ(pty.wait_exit(), 0);
  EXPECT_FALSE(pty.termios_echo());  // still readable after the end
  EXPECT_FALSE(pty.slave_name().empty());
}

TEST(Harness, RawOutputIsKept) {
  Pty pty(printing("\x1b[31mred"));
  show(pty);
  EXPECT_NE(pty.output().find("\x1b[31mred"), std::string::npos);
  EXPECT_FALSE(bin_dir().empty());
  TempDir d;
  // The length is given because a string built from the bare literal would end at the NUL.
  write_file(d.path() + "/f", std::string("a\0b", 3));
  EXPECT_EQ(read_file(d.path() + "/f"), std::string("a\0b", 3));
  EXPECT_EQ(read_file(d.path() + "/none"), "");
}

TEST(Harness, TerminalAnswersQueries) {
  // A program asking where the cursor is gets the answer a terminal gives.
  TempDir dir;
  // The answer ESC [ 3 ; 5 R is six bytes long. The test sends nothing itself: the terminal's
  // reply has to reach the program while wait_text is reading its output. Raw mode is needed
  // because the reply has no line end.
  Options o = sh("stty raw -echo; printf '\\033[3;5H\\033[6n'; head -c 6 > got; echo; echo done");
  o.cwd = dir.path();
  Pty pty(o);
  ASSERT_TRUE(pty.wait_text("done")) << pty.dump();
  EXPECT_EQ(read_file(dir.path() + "/got"), "\x1b[3;5R");
}

// Golden pictures: every code and every attribute survive the file, which
// shows glyphs a reviewer can read.
TEST(Golden, PictureFileKeepsEveryCellAndReadsAsText) {
  // Cell i gets code i % 256 and attribute i * 7 % 256. As 7 is odd, the 2000 cells run through
  // all 256 attributes as well as all codes.
  Picture p;
  for (int i = 0; i < 25 * 80; ++i)
    p.cells[static_cast<std::size_t>(i)] = Cell{static_cast<std::uint8_t>(i % 256), static_cast<std::uint8_t>((i * 7) % 256)};
  const std::string text = format_picture(p);
  const std::vector<std::string> lines = lines_of(text);
  // 25 rows of glyphs come first, then 25 rows of attributes with two hex digits per cell.
  ASSERT_EQ(lines.size(), 50u);
  EXPECT_EQ(lines[0].substr(0, 3), "\u2400");  // code 0
  // Row 2 holds cells 160 to 239, which are codes 0xA0 to 0xEF.
  EXPECT_NE(lines[2].find("\u2554\u2569\u2566"), std::string::npos);  // 0xC9 0xCA 0xCB
  // The first attribute row begins with 0, 7, 14 and 21 in hex.
  EXPECT_EQ(lines[25].substr(0, 8), "00070E15");
  Picture back;
  std::string error;
  ASSERT_TRUE(parse_picture(text, back, error)) << error;
  EXPECT_TRUE(back == p);
  // An editor that dropped trailing blanks changes nothing.
  Picture blank;
  blank.put_text(0, 0, "x");
  std::string trimmed;
  // Blank glyph rows shrink to empty lines but keep their place, so the parser must fill short
  // glyph rows up with blanks.
  for (const std::string& l : lines_of(format_picture(blank))) trimmed += rtrim(l) + "\n";
  ASSERT_TRUE(parse_picture(trimmed, back, error)) << error;
  EXPECT_TRUE(back == blank);
}

TEST(Golden, MalformedPicturesAreRefused) {
  const std::string good = format_picture(Picture{});
  std::string attr_row_short = good;
  // Two hex digits make one cell, so the last attribute row ends up one cell short.
  attr_row_short.erase(attr_row_short.size() - 3, 2);
  std::string not_hex = good;
  not_hex[not_hex.size() - 2] = 'g';
  std::string no_glyph = good;
  // One character replaces one, so the row keeps its length and only the missing code can be the
  // reason for refusal.
  no_glyph.replace(0, 1, "\u20AC");  // the euro sign is not in code page 437
  std::string too_long = good;
  too_long.insert(0, "x");
  // In a default picture every attribute is 0x07 and every glyph a blank, so the first "0707"
  // marks where the attribute rows begin.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""}, {"text rows only", good.substr(0, good.find("0707"))},
      {"short attribute row", attr_row_short}, {"not hex", not_hex},
      {"no glyph", no_glyph}, {"text row too long", too_long}};
  for (const auto& [what, text] : cases) {
    Picture p;
    std::string error;
    EXPECT_FALSE(parse_picture(text, p, error)) << what;
    EXPECT_FALSE(error.empty()) << what;
  }
}

TEST(Golden, ComparisonNamesTheCellsThatDiffer) {
  if (golden_update()) GTEST_SKIP() << "pictures are being written";
  Picture want;
  std::string error;
  ASSERT_TRUE(parse_picture(read_file(golden_path("window-error-1")), want, error)) << error;
  EXPECT_TRUE(matches_golden(want, "window-error-1"));
  Picture got = want;
  // Only the colour changes, so a comparison of characters alone would miss it. The stored picture
  // must not already have 0x70 in this cell.
  got.at(3, 5).attr = 0x70;
  const ::testing::AssertionResult colour = matches_golden(got, "window-error-1");
  EXPECT_FALSE(colour);
  EXPECT_NE(std::string(colour.message()).find("1 cell differs"), std::string::npos) << colour.message();
  EXPECT_NE(std::string(colour.message()).find("row 3, column 5"), std::string::npos) << colour.message();
  got = want;
  // The very last cell, to show that the comparison reaches the end of the picture; `got` was
  // reset first, so this is the only difference.
  got.put_text(24, 79, "x");
  EXPECT_FALSE(matches_golden(got, "window-error-1"));
  const ::testing::AssertionResult missing = matches_golden(want, "no-such-picture");
  EXPECT_FALSE(missing);
  // For a picture that does not exist, the message has to name the setting that writes it.
  EXPECT_NE(std::string(missing.message()).find("KV_GOLDEN_UPDATE=1"), std::string::npos);
  EXPECT_TRUE(matches_golden(want, "window-error-1"));  // no screen left to diff against
}

// A screen read back from a terminal compares as one drawn in-process.
TEST(Golden, TerminalScreenAsAPicture) {
  VtScreen vt;
  // Bright white on red is 4 * 16 + 15 = 0x4F. After the reset, the three bytes e2 95 94 are one
  // character, U+2554, which is code 0xC9 in the default 0x07.
  vt.feed("\x1b[2J\x1b[H\x1b[41;97mA\x1b[0m\xe2\x95\x94");
  const Picture p = picture_of(vt);
  EXPECT_EQ(p.at(0, 0).ch, 'A');
  EXPECT_EQ(p.at(0, 0).attr, 0x4F);
  EXPECT_EQ(p.at(0, 1).ch, 0xC9);
  EXPECT_EQ(p.at(0, 1).attr, 0x07);
  // The third cell was never written and reads as a blank.
  EXPECT_EQ(p.text(0, 0, 3), "A\xC9 ");
}
