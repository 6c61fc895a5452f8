// Unit tests of the terminal layer's pieces: the modes record, the bytes
// between two of them and what each screen wants; what the text screen
// shows and the frames that bring it to the image, and line mode's text
// (read back on the harness's terminal); the input queue over a pipe; the
// tty's signal flags.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "platform/terminal/caps.h"
#include "platform/terminal/console_screen.h"
#include "platform/terminal/display.h"
#include "platform/terminal/idle_wait.h"
#include "platform/terminal/input_queue.h"
#include "platform/terminal/line_stream.h"
#include "platform/terminal/modes.h"
#include "platform/terminal/output.h"
#include "platform/terminal/shared_image.h"
#include "platform/terminal/tty.h"
#include "tests/harness/harness.h"

namespace {

using kv::platform::CursorShape;
using kv::platform::Flag;
using kv::platform::InputQueue;
using kv::platform::Key;
using kv::platform::kAnyModes;
using kv::platform::kShellModes;
using kv::platform::mode_bytes;
using kv::platform::modes_after;
using kv::platform::MouseButton;
using kv::platform::TermModes;
using kv::platform::within;

// --- modes on a terminal emulator ----------------------------------------

TermModes modes(Flag alt, Flag wrap, CursorShape shape, Flag visible, Flag mouse) {
  TermModes m;
  m.alt_screen = alt;
  m.autowrap = wrap;
  m.cursor_shape = shape;
  m.cursor_visible = visible;
  m.mouse = mouse;
  return m;
}

constexpr Flag On = Flag::On, Off = Flag::Off, Any = Flag::Any;
constexpr CursorShape Dflt = CursorShape::Default, Under = CursorShape::Underline, AnyShape = CursorShape::Any;

// What the Linux console's entry gives, worked out as the terminal does.
kv::platform::TermCaps linux_caps() {
  return kv::platform::term_abilities("linux", kv::platform::terminfo_entry("linux"), true).modes;
}

// Whether text written at the last column goes on on the next row.
bool wraps(kvtest::VtScreen& t) {
  t.feed("\x1b[6;80HXY");
  return t.cell(5, 79).ch == 'X' && t.cell(6, 0).ch == 'Y';
}

// The terminal's modes as the harness reads them back; libvterm's cursor
// shapes: 1 block (the default), 2 underline.
void expect_shows(kvtest::VtScreen& t, const TermModes& m, const std::string& what) {
  SCOPED_TRACE(what);
  if (m.alt_screen != Any) {
    EXPECT_EQ(t.alt_screen(), m.alt_screen == On);
  }
  if (m.cursor_shape != AnyShape) {
    EXPECT_EQ(t.cursor_shape(), m.cursor_shape == Under ? 2 : 1);
  }
  if (m.cursor_visible != Any) {
    EXPECT_EQ(t.cursor_visible(), m.cursor_visible == On);
  }
  if (m.mouse != Any) {
    EXPECT_EQ(t.mouse_mode(), m.mouse == On ? 3 : 0);  // 3: all motion
  }
  if (m.autowrap != Any) {
    EXPECT_EQ(wraps(t), m.autowrap == On);  // last: it writes
  }
}

TEST(TermModes, TransitionsReachWhatIsWantedAndKeepTheRest) {
  const TermModes text = modes(On, Off, Under, Any, Off);
  const TermModes text_mouse = modes(On, Off, Under, On, On);
  const TermModes hidden = modes(On, Off, Under, Off, On);
  struct Case {
    const char* name;
    TermModes actual;  // what the terminal really has, every mode known
    TermModes has;     // what the program takes it to have
    TermModes want;
  };
  const Case cases[] = {
      {"shell to the text screen", kShellModes, kShellModes, text},
      {"mouse reports on the text screen", modes(On, Off, Under, On, Off), modes(On, Off, Under, On, Off),
       text_mouse},
      {"the owner's end", hidden, hidden, kShellModes},
      {"hand-off to a child keeps the screen", hidden, hidden, modes(Any, On, Dflt, On, Off)},
      {"back from a child that left the screen", kShellModes, modes(Any, On, Dflt, Any, Off), text},
      {"back from a child that kept it", modes(On, On, Dflt, On, Off), modes(Any, On, Dflt, Any, Off), text},
      {"restore from nothing known", hidden, kAnyModes, kShellModes},
      {"nothing wanted", hidden, hidden, kAnyModes},
      {"no alternate screen or shapes", kShellModes, kShellModes,
       within(linux_caps(), text_mouse)},
  };
  for (const Case& c : cases) {
    kvtest::VtScreen t;
    t.feed(mode_bytes(kAnyModes, c.actual));
    expect_shows(t, c.actual, std::string(c.name) + ": before");
    t.feed(mode_bytes(c.has, c.want));
    // Wanted as Any: as it really was.
    TermModes now = modes_after(c.actual, c.want);
    expect_shows(t, now, std::string(c.name) + ": after");
    // Once there, asking again writes nothing.
    EXPECT_EQ(mode_bytes(modes_after(c.has, c.want), c.want), "") << c.name;
  }
}

TEST(TermModes, OnlyWhatDiffersIsWritten) {
  const TermModes text = modes(On, Off, Under, On, On);
  EXPECT_EQ(mode_bytes(text, text), "");
  EXPECT_EQ(mode_bytes(text, kAnyModes), "");
  TermModes hide = kAnyModes;
  hide.cursor_visible = Off;
  EXPECT_EQ(mode_bytes(text, hide), kv::platform::seq::kCursorHide);
  // The Linux console is never asked for what it lacks.
  const std::string linux_bytes = mode_bytes(kShellModes, within(linux_caps(), text));
  EXPECT_EQ(linux_bytes.find("1049"), std::string::npos);
  EXPECT_EQ(linux_bytes.find(" q"), std::string::npos);
  EXPECT_EQ(linux_bytes.find("1000"), std::string::npos);
}

TEST(TermModes, TheUsersCursorIsSavedOnceAndComesBackAtTheEnd) {
  kvtest::VtScreen t;
  TermModes alt = kAnyModes;
  alt.alt_screen = On;
  TermModes normal = kAnyModes;
  normal.alt_screen = Off;
  t.feed("\x1b[4;5H");  // where the user's prompt left the cursor
  t.feed(mode_bytes(kShellModes, alt));
  t.feed("\x1b[21;21H");
  // A child leaves the alternate screen and writes on the user's.
  t.feed("\x1b[?1049l\x1b[11;1Hchild\r\n");
  TermModes after_child = modes_after(kShellModes, alt);
  after_child.alt_screen = Any;
  t.feed(mode_bytes(after_child, alt));
  EXPECT_TRUE(t.alt_screen());
  // Entered again by 1047, left by 1047 too (and 1049, which brings
  // the cursor back).
  const std::string leave = mode_bytes(modes_after(after_child, alt), normal);
  EXPECT_EQ(leave, "\x1b[?1047l\x1b[?1049l");
  t.feed(leave);
  EXPECT_FALSE(t.alt_screen());
  EXPECT_EQ(t.cursor_row(), 3);
  EXPECT_EQ(t.cursor_col(), 4);
}

// The user's cursor shape comes back through the entry's reset string.
TEST(TermModes, TheCursorShapeIsResetThroughTheEntrysString) {
  TermModes text = kAnyModes;
  text.cursor_shape = CursorShape::Underline;
  TermModes shell = kAnyModes;
  shell.cursor_shape = CursorShape::Default;
  const TermModes has = modes_after(kShellModes, text);
  EXPECT_EQ(mode_bytes(has, shell), "\x1b[0 q");
  EXPECT_EQ(mode_bytes(has, shell, "\x1b[2 q"), "\x1b[2 q");
  EXPECT_EQ(mode_bytes(kShellModes, text, "\x1b[2 q"), "\x1b[3 q");
}

// What each screen wants, on terminals with and without each mode: a mode
// the terminal lacks is never asked for.
TEST(TermModes, EachScreenWantsItsModesWithinWhatTheTerminalCan) {
  using kv::platform::found_modes;
  using kv::platform::line_screen_modes;
  using kv::platform::TermCaps;
  using kv::platform::text_screen_modes;
  struct Case {
    TermModes got, want;
    const char* what;
  };
  const TermCaps all{}, none{false, false, false};
  const Case cases[] = {
      {text_screen_modes(all, false), modes(On, Off, Under, Any, Off), "text screen"},
      {text_screen_modes(all, true), modes(On, Off, Under, Any, On), "text screen, mouse"},
      {text_screen_modes(none, true), modes(Any, Off, AnyShape, Any, Any), "text screen, bare terminal"},
      {line_screen_modes(all, false), kShellModes, "line mode"},
      {line_screen_modes(all, true), modes(Off, On, Dflt, On, On), "line mode, mouse"},
      {line_screen_modes(none, false), modes(Any, On, AnyShape, On, Any), "line mode, bare terminal"},
      {found_modes(all, true), kShellModes, "found, the alternate screen left"},
      {found_modes(all, false), modes(Any, On, Dflt, On, Off), "found, the screen kept"},
      {found_modes(none, true), modes(Any, On, AnyShape, On, Any), "found, bare terminal"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// --- what the text screen shows ------------------------------------------

// One row short (KORVANE_ROWS=24), the screen leaves out a row without
// text: the one left out before while it still has none, else the lowest.
TEST(ShortTerminal, TheRowLeftOutHoldsNoText) {
  using kv::platform::Frame;
  auto frame = [](std::initializer_list<std::pair<int, const char*>> rows) {
    Frame f{};
    for (kv::platform::Cell& c : f.cells) c = {'A', 0x07};
    for (const auto& [row, text] : rows)
      for (int c = 0; c < kv::platform::kCols; ++c)
        f.cells[row * kv::platform::kCols + c] = {static_cast<std::uint8_t>(text[c % 4]), 0x30};
    f.cursor_visible = false;
    return f;
  };
  struct Case {
    const char* what;
    Frame f;
    int previous, left_out;
  };
  Frame cursor_on_23 = frame({{23, "\xB0\xB0\xB0\xB0"}, {21, "\xB1 \xB1 "}});
  cursor_on_23.cursor_visible = true;
  cursor_on_23.cur_row = 23;
  const Case cases[] = {
      {"shade and frame only", frame({{5, "\xB0\xB0\xBA\xB0"}, {21, "\xB0\xC4\xDB\xDF"}}), -1, 21},
      {"blanks, code 0 and 255", frame({{3, " \x00\xFF "}}), -1, 3},
      {"the row left out before, while it has no text", frame({{5, "\xB0\xB0\xB0\xB0"}, {21, "\xB0\xB0\xB0\xB0"}}), 5,
       5},
      {"the row before got text", frame({{21, "\xB0\xB0\xB0\xB0"}}), 5, 21},
      {"every row holds text", frame({}), 7, 24},
      {"not the row with the cursor", cursor_on_23, -1, 21},
  };
  for (const Case& c : cases) EXPECT_EQ(kv::platform::row_to_leave_out(c.f, c.previous), c.left_out) << c.what;

  // Terminal rows and screen rows, row 21 left out.
  const int term_of[25] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, -1, 21, 22, 23};
  for (int r = 0; r < 25; ++r) {
    EXPECT_EQ(kv::platform::terminal_row(r, 21), term_of[r]) << r;
    if (term_of[r] >= 0) {
      EXPECT_EQ(kv::platform::screen_row(term_of[r], 21), r);
    }
    EXPECT_EQ(kv::platform::terminal_row(r, -1), r);
  }
  EXPECT_EQ(kv::platform::fewest_rows("24"), 24);
  for (const char* other : {static_cast<const char*>(nullptr), "", "25", "23", "24 "})
    EXPECT_EQ(kv::platform::fewest_rows(other), 25) << (other ? other : "unset");
}

// The console's screen device for its terminal: /dev/ttyN (major 4,
// minors 1 to 63) only, not a serial line (4, 64) nor a pseudo-terminal.
TEST(ConsoleScreen, TheScreenDeviceOfAVirtualConsole) {
  struct Case {
    unsigned major, minor;
    const char* path;
  };
  const Case cases[] = {{4, 1, "/dev/vcsa1"}, {4, 63, "/dev/vcsa63"}, {4, 0, ""},
                        {4, 64, ""},          {136, 3, ""},           {5, 1, ""}};
  for (const Case& c : cases)
    EXPECT_EQ(kv::platform::vcsa_path(makedev(c.major, c.minor)), c.path) << c.major << "," << c.minor;
  EXPECT_EQ(kv::platform::vcsa_path(0), "");
  kv::platform::ConsoleScreen none;
  EXPECT_FALSE(none.save(makedev(136, 3)));
  EXPECT_FALSE(none.saved());
  none.restore();  // nothing to write back, nothing written
}

using kv::platform::Display;

struct DisplayTest : ::testing::Test {
  DisplayTest() {
    kv::platform::image_set_mode(img, kv::platform::kModeText3);
    kv::platform::image_put_string(img, "HELLO", 0x1e, 10, 3);
  }
  // The next frame, fed to the terminal.
  std::string draw() {
    std::string b = d.draw(img, kv::platform::kRows, kv::platform::kCols, {});
    t.feed(b);
    return b;
  }
  char at(int row, int col) const { return static_cast<char>(t.cell(row, col).ch); }

  kv::platform::ScreenImage img{};
  Display d;
  kvtest::VtScreen t;
};

// A cell the terminal shows that the display does not know of ('#', as
// a child might leave it) stays until the screen is forgotten: only a
// full repaint reaches it.
TEST_F(DisplayTest, OnlyWhatChangedIsDrawnUntilTheScreenIsForgotten) {
  EXPECT_FALSE(d.vouchable());
  ASSERT_FALSE(draw().empty());
  EXPECT_EQ(at(3, 10), 'H');
  EXPECT_EQ(t.cell(3, 10).attr, 0x1e);
  EXPECT_TRUE(d.vouchable());
  EXPECT_EQ(draw(), "") << "an unchanged image";

  t.feed("\x1b[21;41H#");
  kv::platform::image_put_string(img, "J", 0x07, 10, 3);
  const std::string part = draw();
  EXPECT_EQ(at(3, 10), 'J');
  EXPECT_EQ(at(3, 11), 'E');
  EXPECT_EQ(at(20, 40), '#');
  EXPECT_EQ(part.find("ELLO"), std::string::npos) << "unchanged cells written again";

  // The pointer changes the frame but not the image.
  d.pointer(true, 3, 11);
  ASSERT_FALSE(draw().empty());
  EXPECT_EQ(t.cell(3, 11).attr, 0x61);
  EXPECT_EQ(draw(), "");
  d.pointer(false, 0, 0);
  draw();
  EXPECT_EQ(t.cell(3, 11).attr, 0x1e);

  d.forget();
  EXPECT_FALSE(d.vouchable());
  draw();
  EXPECT_EQ(at(20, 40), ' ');
  EXPECT_EQ(at(3, 10), 'J');
  EXPECT_TRUE(d.vouchable());
}

// Cells trusted (left by a program of ours) are not written again; the
// cursor and colours, unknown, are.
TEST_F(DisplayTest, TrustedCellsAreNotDrawnAgain) {
  d.trust(img.cells);
  EXPECT_TRUE(d.vouchable());
  img.dirty_rows = 0;
  img.cur_row = 7;
  img.cur_col = 9;
  draw();
  EXPECT_EQ(at(3, 10), ' ') << "a trusted cell was drawn";
  EXPECT_EQ(t.cursor_row(), 7);
  EXPECT_EQ(t.cursor_col(), 9);
  kv::platform::image_put_string(img, "W", 0x07, 12, 3);
  draw();
  EXPECT_EQ(at(3, 12), 'W');
  EXPECT_EQ(at(3, 10), ' ');
}

// Where the last frame left the cursor and which colours it set carry to
// the next frame (a cell beside the last one written costs no move), until
// the terminal may show something else: cells trusted after a child, or
// a screen forgotten, start again from nothing known.
TEST_F(DisplayTest, TheCursorAndColoursCarryUntilAnotherMayHaveWritten) {
  kv::platform::RenderStyle xterm;
  xterm.moves = kv::platform::kAllMoves;
  img.cursor_shape = 0;
  const auto frame = [&] {
    const std::string b = d.draw(img, kv::platform::kRows, kv::platform::kCols, xterm);
    t.feed(b);
    return b;
  };
  frame();  // whole: it ends in the corner, where the cursor's place is uncertain
  kv::platform::image_put_string(img, "J", 0x1e, 10, 3);
  EXPECT_EQ(frame(), "\x1b[4;11H\x1b[93;44mJ") << "only the colours that change";
  kv::platform::image_put_string(img, "K", 0x1e, 11, 3);
  EXPECT_EQ(frame(), "K");
  kv::platform::image_put_string(img, "M", 0x1e, 13, 3);
  EXPECT_EQ(frame(), "LM") << "the cell between written again: shorter than a move";
  kv::platform::image_put_string(img, "N", 0x1e, 11, 3);
  EXPECT_EQ(frame(), "\b\b\bN");
  d.trust(img.cells);
  kv::platform::image_put_string(img, "P", 0x1e, 14, 3);
  EXPECT_EQ(frame(), "\x1b[?25l\x1b[4;15H\x1b[0;93;44mP");
  EXPECT_EQ(at(3, 10), 'J');
  EXPECT_EQ(at(3, 11), 'N');
  EXPECT_EQ(at(3, 14), 'P');
  EXPECT_EQ(t.cell(3, 14).attr, 0x1e);
}

// The terminfo answers travel with the image as they were read, and come
// back only whole and for the same terminal.
TEST(SharedImage, TheTerminfoAnswersTravelWithTheImage) {
  using kv::platform::SharedTermInfo;
  kv::platform::TermInfo xterm = kv::platform::terminfo_entry("xterm-256color");
  ASSERT_TRUE(xterm.found);
  xterm.enacs = "\x1b(B\x1b)0";
  SharedTermInfo packed;
  ASSERT_TRUE(kv::platform::pack_terminfo("xterm-256color", xterm, packed));
  kv::platform::TermInfo back;
  ASSERT_TRUE(kv::platform::unpack_terminfo(packed, "xterm-256color", back));
  EXPECT_EQ(kv::platform::term_abilities("xterm-256color", back, true).modes.mouse,
            kv::platform::term_abilities("xterm-256color", xterm, true).modes.mouse);
  EXPECT_EQ(std::make_tuple(back.cup, back.smcup, back.rmcup, back.ss, back.kmous, back.bce, back.ech, back.rep,
                            back.colors, back.rgb, back.enacs, back.smacs, back.rmacs, back.acsc, back.se),
            std::make_tuple(xterm.cup, xterm.smcup, xterm.rmcup, xterm.ss, xterm.kmous, xterm.bce, xterm.ech,
                            xterm.rep, xterm.colors, xterm.rgb, xterm.enacs, xterm.smacs, xterm.rmacs, xterm.acsc,
                            xterm.se));
  EXPECT_EQ(std::make_tuple(back.moves.bs, back.moves.cr, back.moves.cub, back.moves.cuf, back.moves.cuu,
                            back.moves.cud, back.moves.hpa, back.moves.vpa),
            std::make_tuple(true, true, true, true, true, true, true, true));

  struct Case {
    const char* what;
    void (*spoil)(SharedTermInfo&);
    const char* name;
  };
  const Case refused[] = {
      {"another terminal", [](SharedTermInfo&) {}, "tmux-256color"},
      {"a name without its end", [](SharedTermInfo& p) { std::fill(std::begin(p.name), std::end(p.name), 'x'); },
       "xterm-256color"},
      {"a string without its end", [](SharedTermInfo& p) { std::fill(std::begin(p.acsc), std::end(p.acsc), 'q'); },
       "xterm-256color"},
      {"none handed down", [](SharedTermInfo& p) { p = SharedTermInfo{}; }, ""},
      {"an entry not found", [](SharedTermInfo& p) { p.flags &= ~1u; }, "xterm-256color"},
  };
  for (const Case& c : refused) {
    SharedTermInfo spoilt = packed;
    c.spoil(spoilt);
    kv::platform::TermInfo out;
    EXPECT_FALSE(kv::platform::unpack_terminfo(spoilt, c.name, out)) << c.what;
  }
  // What does not fit is not handed down: the next program reads the entry.
  kv::platform::TermInfo long_acsc = xterm;
  long_acsc.acsc.assign(200, 'q');
  EXPECT_FALSE(kv::platform::pack_terminfo("xterm-256color", long_acsc, packed));
  EXPECT_FALSE(kv::platform::pack_terminfo(std::string(64, 'x'), xterm, packed));
  EXPECT_FALSE(kv::platform::pack_terminfo("kv-no-such-terminal", kv::platform::terminfo_entry("kv-no-such-terminal"),
                                           packed));
}

// One row short: the lowest row without text is left out, the rows below
// it shown one up, and the cursor with them.
TEST_F(DisplayTest, OneRowShortARowWithoutTextIsLeftOut) {
  kvtest::VtScreen short_t(24, 80);
  kv::platform::image_put_string(img, "BOTTOM", 0x1e, 2, 24);
  kv::platform::image_put_string(img, "\xB0\xB0\xB0", 0x1e, 0, 23);
  kv::platform::image_put_string(img, "MIDDLE", 0x1e, 2, 22);
  img.cur_row = 24;
  img.cur_col = 4;
  short_t.feed(d.draw(img, 24, 80, {}));
  EXPECT_EQ(d.left_out(), 23);
  EXPECT_EQ(short_t.cell(22, 2).ch, 'M');
  EXPECT_EQ(short_t.cell(23, 2).ch, 'B');
  EXPECT_EQ(short_t.cell(3, 10).ch, 'H');
  EXPECT_EQ(short_t.cursor_row(), 23);
  EXPECT_EQ(short_t.cursor_col(), 4);
  // Text on the row left out: another one goes.
  kv::platform::image_put_string(img, "NEW", 0x1e, 40, 23);
  short_t.feed(d.draw(img, 24, 80, {}));
  EXPECT_EQ(d.left_out(), 21);
  EXPECT_EQ(short_t.cell(22, 40).ch, 'N');
  EXPECT_EQ(short_t.cell(21, 2).ch, 'M');
  EXPECT_EQ(short_t.cell(23, 2).ch, 'B');
}

// Too small a terminal shows the notice once, which the display does not
// vouch for, until the terminal changes size or the screen fits again.
TEST_F(DisplayTest, TheNoticeStandsInForTheScreenOnce) {
  draw();
  const auto note = d.notice(30);
  ASSERT_TRUE(note.has_value());
  EXPECT_EQ(*note, "The screen needs a terminal o");
  d.resized();
  d.set_rows_needed(24);  // KORVANE_ROWS=24
  EXPECT_EQ(d.notice(80), "The screen needs a terminal of 80 x 24 or more.");
  d.set_rows_needed(25);
  EXPECT_FALSE(d.vouchable());
  EXPECT_FALSE(d.notice(30).has_value());
  d.resized();
  const auto narrow = d.notice(1);
  ASSERT_TRUE(narrow.has_value());
  EXPECT_EQ(*narrow, "") << "no room for its text";
  draw();
  EXPECT_TRUE(d.vouchable());
  EXPECT_TRUE(d.notice(30).has_value()) << "the screen fitted again in between";
}

// KORVANE_CURSOR=bar: every frame that hides the cursor ends with it at
// its rest, on the terminal's row where one is left out; without the
// setting the frames are the display's bytes alone.
TEST_F(DisplayTest, AHiddenCursorRestsWhereTheSettingSaysSo) {
  EXPECT_TRUE(kv::platform::cursor_rests("bar"));
  for (const char* other : {"", "Bar", "bar ", "1", static_cast<const char*>(nullptr)})
    EXPECT_FALSE(kv::platform::cursor_rests(other)) << (other ? other : "unset");

  img.cursor_shape = 0;
  for (const bool resting : {false, true}) {
    SCOPED_TRACE(resting);
    kv::platform::ScreenImage a = img, b = img;
    Display plain, rested;
    kv::platform::Output out;
    out.resting = resting;
    out.rest_at(9, 25);
    const std::string first = plain.draw(a, 25, 80, {});
    out.frame(rested, b, 25, 80, true, {});
    const std::string got = out.take();
    if (!resting) {
      EXPECT_EQ(got, first);
      continue;
    }
    EXPECT_EQ(got, first + "\x1b[10;26H");
    // A change elsewhere (the clock) puts it back; nothing changed, nothing written.
    kv::platform::image_put_string(b, "12:00:01", 0x4f, 8, 20);
    out.frame(rested, b, 25, 80, true, {});
    const std::string tick = out.take();
    ASSERT_GE(tick.size(), 8u);
    EXPECT_EQ(tick.substr(tick.size() - 8), "\x1b[10;26H") << tick;
    out.frame(rested, b, 25, 80, true, {});
    EXPECT_EQ(out.take(), "");
    // A new rest alone moves it.
    out.rest_at(5, 20);
    out.frame(rested, b, 25, 80, true, {});
    EXPECT_EQ(out.take(), "\x1b[6;21H");
    // One row short, the rows below the one left out are one up.
    Display short_d;
    kv::platform::image_put_string(b, "BOTTOM", 0x1e, 2, 24);
    out.rest_at(24, 2);
    out.frame(short_d, b, 24, 80, true, {});
    kvtest::VtScreen short_t(24, 80);
    short_t.feed(out.take());
    ASSERT_EQ(short_d.left_out(), 23);
    EXPECT_EQ(short_t.cell(23, 2).ch, 'B');
    EXPECT_EQ(short_t.cursor_row(), 23);
    EXPECT_EQ(short_t.cursor_col(), 2);
    // A visible cursor is where the image has it.
    b.cursor_shape = 2;
    b.cur_row = 3;
    b.cur_col = 4;
    out.frame(rested, b, 25, 80, true, {});
    t.feed(out.take());
    EXPECT_EQ(t.cursor_row(), 3);
    EXPECT_EQ(t.cursor_col(), 4);
  }
}

// --- the input queue over a pipe -------------------------------------------

class Input : public ::testing::Test {
 protected:
  using Clock = InputQueue::Clock;
  void SetUp() override {
    ASSERT_EQ(::pipe2(in_, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(wake_, O_CLOEXEC | O_NONBLOCK), 0);
  }
  void TearDown() override {
    for (int fd : {in_[0], in_[1], wake_[0], wake_[1]})
      if (fd >= 0) ::close(fd);
  }
  // A queue whose clock moves only when the test says (real_time false).
  InputQueue queue(bool real_time = true) {
    if (real_time) return InputQueue(in_[0], wake_[0], {}, esc_ms);
    return InputQueue(in_[0], wake_[0], [this] { return fake_now; }, esc_ms);
  }
  // What the owner does when a wait was woken: empties the wake descriptor.
  void see_to_wake() {
    char b[16];
    while (::read(wake_[0], b, sizeof b) > 0) ++wakes;
  }
  void send(std::string_view bytes) { ASSERT_EQ(::write(in_[1], bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  void end_input() {
    ::close(in_[1]);
    in_[1] = -1;
  }
  int unread() const {
    int n = -1;
    ::ioctl(in_[0], FIONREAD, &n);
    return n;
  }
  static std::vector<int> codes(InputQueue& q) {
    std::vector<int> out;
    while (q.key_ready()) out.push_back(q.pop_key().code());
    return out;
  }

  int in_[2] = {-1, -1};
  int wake_[2] = {-1, -1};
  int wakes = 0;
  Clock::time_point fake_now{};
  int esc_ms = kv::platform::kEscTimeoutMs;
};

TEST_F(Input, AKeySplitAcrossReadsIsOneKeyUntilTheEscapeTimeout) {
  InputQueue q = queue(false);
  send("\x1b[");
  q.read_available();
  EXPECT_FALSE(q.key_ready());
  EXPECT_FALSE(q.idle());
  send("A");
  q.read_available();
  EXPECT_EQ(codes(q), std::vector<int>{256 + 0x48});  // Up
  // A lone Esc is the Esc key once nothing followed in time.
  send("\x1b");
  q.read_available();
  EXPECT_FALSE(q.key_ready());
  fake_now += std::chrono::milliseconds(kv::platform::kEscTimeoutMs);
  q.read_available();
  EXPECT_EQ(codes(q), std::vector<int>{27});
}

// Mended: bytes that arrive while the program is busy (a delay, a beep)
// stay unread, their arrival noted; read later, an Esc is a key of its
// own when the next byte came the escape timeout or more after it, as it
// would have been had it been read at once (both were read together as
// one sequence).  Notes of bytes another reader took are dropped.
TEST_F(Input, AnEscReadLateIsTimedFromItsArrival) {
  using std::chrono::milliseconds;
  struct Case {
    const char* what;
    int gap_ms;  // from the Esc to the rest of an arrow
    std::vector<int> keys;
  };
  constexpr int kUp = 256 + 0x48;
  const int alone = kv::platform::kEscTimeoutMs;
  for (const Case& c : {Case{"the rest the timeout after", alone, {27, '[', 'A'}},
                        Case{"the rest well after", alone + 40, {27, '[', 'A'}},
                        Case{"the rest within the timeout: the arrow", alone - 10, {kUp}}}) {
    SCOPED_TRACE(c.what);
    InputQueue q = queue(false);
    send("\x1b");
    EXPECT_FALSE(q.watch_until(fake_now));
    fake_now += milliseconds(c.gap_ms);
    send("[A");
    EXPECT_FALSE(q.watch_until(fake_now));
    EXPECT_EQ(unread(), 3);  // watched, not read
    fake_now += milliseconds(5);
    q.read_available();
    EXPECT_EQ(codes(q), c.keys);
    EXPECT_EQ(unread(), 0);
  }
  InputQueue q = queue(false);
  send("\x1b");
  q.watch_until(fake_now);
  char b;
  ASSERT_EQ(::read(in_[0], &b, 1), 1);  // another program read it
  q.watch_until(fake_now);
  fake_now += milliseconds(alone + 40);
  send("\x1b");
  q.watch_until(fake_now);
  send("[A");
  q.read_available();
  EXPECT_EQ(codes(q), std::vector<int>{kUp});  // this Esc and the rest came together
}

// Over a remote link the bytes of one key may come apart: with the
// timeout such a link gets, an arrow whose ESC came 100 ms ahead is still
// the arrow, and a lone Esc is the Esc key once that time has passed.
TEST_F(Input, ARemoteLinksTimeoutKeepsASplitArrowWhole) {
  using std::chrono::milliseconds;
  esc_ms = kv::platform::esc_timeout_ms(nullptr, "10.0.0.2 51234 10.0.0.1 22");
  InputQueue q = queue(false);
  send("\x1b");
  q.read_available();
  fake_now += milliseconds(100);
  q.read_available();
  EXPECT_FALSE(q.key_ready());
  send("[B");
  q.read_available();
  EXPECT_EQ(codes(q), std::vector<int>{256 + 0x50});  // Down
  send("\x1b");
  q.read_available();
  fake_now += milliseconds(esc_ms - 1);
  q.read_available();
  EXPECT_FALSE(q.key_ready());
  fake_now += milliseconds(1);
  q.read_available();
  EXPECT_EQ(codes(q), std::vector<int>{27});
}

TEST_F(Input, WaitingForAKeyReadsNoFurtherThanIt) {
  InputQueue q = queue();
  send("a\x1b[Bc");
  q.wait_key(std::nullopt, false);
  EXPECT_EQ(codes(q), std::vector<int>{'a'});
  EXPECT_EQ(unread(), 4);
  q.wait_key(std::nullopt, false);
  EXPECT_EQ(codes(q), std::vector<int>{256 + 0x50});  // Down
  EXPECT_EQ(unread(), 1);
  // Peeking sees the key and leaves it there.
  EXPECT_TRUE(q.peek(0));
  EXPECT_FALSE(q.key_ready());
  EXPECT_EQ(unread(), 1);
}

// A signal meanwhile ends the wait, for the owner to see to it and draw
// before it waits again, on to the same deadline.
TEST_F(Input, AWaitEndsAtItsDeadlineOrWithTheEscapeTimeout) {
  InputQueue q = queue();
  ASSERT_EQ(::write(wake_[1], "", 1), 1);
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(30);
  EXPECT_TRUE(q.wait_key(deadline, false));
  EXPECT_TRUE(q.woke());
  see_to_wake();
  EXPECT_EQ(wakes, 1);
  EXPECT_FALSE(q.wait_key(deadline, false));
  EXPECT_FALSE(q.woke());
  EXPECT_FALSE(q.key_ready());
  EXPECT_TRUE(q.quiet()) << "the wait ran to its deadline";
  // No deadline: a lone Esc still ends the wait, as the Esc key.
  send("\x1b");
  EXPECT_FALSE(q.wait_key(std::nullopt, false));
  EXPECT_EQ(codes(q), std::vector<int>{27});
}

// A wait with a deadline ends when the queue's own clock reaches it; one
// that ran out says so.
TEST_F(Input, AWaitEndsWhenItsClockReachesTheDeadline) {
  InputQueue q = queue(false);
  const Clock::time_point deadline = fake_now + std::chrono::seconds(1);
  int looks = 0;
  InputQueue slow(in_[0], wake_[0], [&] {
    if (++looks > 1) fake_now = deadline;  // the second passes as it waits
    return fake_now;
  });
  EXPECT_FALSE(slow.wait_key(deadline, true));
  EXPECT_GE(looks, 2);
  EXPECT_FALSE(slow.key_ready());
  EXPECT_TRUE(slow.quiet());
  // A key before the deadline ends the wait with it, not quietly.
  send("k");
  q.wait_key(fake_now + std::chrono::hours(1), true);
  EXPECT_EQ(codes(q), std::vector<int>{'k'});
  EXPECT_FALSE(q.quiet());
}

// How long the key-waiting test waits, from what the pass before did.
// --- line mode's text -------------------------------------------------------

// What the loader writes on the terminal's own screen: rows counted from a
// clear, the cursor moved down by line ends only, colours only where the
// attribute is not the plain one, nothing but text and line ends when the
// output takes no escapes.
TEST(LineStream, TextGoesOutAsPlainLinesDownToTheCursor) {
  kv::platform::LineStream lines;
  lines.setup(true, {});
  kvtest::VtScreen t;
  std::string out = lines.clear();
  EXPECT_EQ(out, "") << "nothing begun";
  out += lines.text("one", 0x07);
  out += lines.cursor(2);
  out += lines.text("th\xc3\xa9", 0x4f);
  out += lines.clear();
  out += lines.text("x\r", 0x07);
  out += lines.cursor(1);
  out += lines.text("y", 0x07);
  t.feed(out);
  std::string row0, row2, row3, row4;
  for (int c = 0; c < 5; ++c) {
    row0 += static_cast<char>(t.cell(0, c).ch);
    row2 += static_cast<char>(t.cell(2, c).ch);
    row3 += static_cast<char>(t.cell(3, c).ch);
    row4 += static_cast<char>(t.cell(4, c).ch);
  }
  EXPECT_EQ(row0, "one  ");
  EXPECT_EQ(row2, "th\x82  ") << "code page 437's e acute";
  EXPECT_EQ(t.cell(2, 0).attr, 0x4f);
  EXPECT_EQ(t.cell(2, 3).attr, 0x07) << "the colours end with the text";
  EXPECT_EQ(row3, "x    ") << "a clear ends the line begun";
  EXPECT_EQ(row4, "y    ");
  EXPECT_EQ(t.cursor_row(), 4);
  EXPECT_EQ(t.cursor_col(), 1);

  // A row above the text written: unknown until the next clear.
  EXPECT_EQ(lines.cursor(0), "");
  EXPECT_EQ(lines.cursor(5), "");
  EXPECT_EQ(lines.clear(), "\r\n");
  EXPECT_EQ(lines.cursor(2), "\r\n\r\n");
  lines.forget();
  EXPECT_EQ(lines.cursor(4), "") << "after a mode change";

  kv::platform::LineStream file;
  file.setup(false, {});
  std::string plain = file.clear();
  plain += file.text("a\r\a\bb\n", 0x4f);
  plain += file.cursor(3);
  EXPECT_EQ(plain, "ab\n\n\n");
}

// Without a UTF-8 locale the text goes out in ASCII stand-ins.
TEST(LineStream, AsciiTerminalsGetStandIns) {
  kv::platform::LineStream lines;
  kv::platform::RenderStyle style;
  style.charset = kv::platform::Charset::LineDrawing;
  lines.setup(true, style);
  const std::string out = lines.text("\xe2\x94\x80\xc3\xa9", 0x07);
  for (char c : out) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << out;
}

// --- the tty's signal flags -------------------------------------------------

// The handler sets a flag and wakes the self-pipe; each flag is taken once;
// the keys typed for a child are dropped, a request to end is not.
TEST(Tty, SignalsAreFlagsTakenOnceAndWakeTheWait) {
  kv::platform::Tty tty;
  tty.catch_signals();
  EXPECT_FALSE(tty.wait_wake(0));
  ::raise(SIGWINCH);
  EXPECT_TRUE(tty.wait_wake(1000));
  EXPECT_FALSE(tty.wait_wake(0)) << "drained";
  EXPECT_TRUE(tty.take_winch());
  EXPECT_FALSE(tty.take_winch());
  ::raise(SIGTSTP);
  ::raise(SIGCONT);
  ::raise(SIGINT);
  EXPECT_EQ(tty.quit_signal(), SIGINT);
  tty.drop_child_signals();
  EXPECT_EQ(tty.quit_signal(), 0);
  EXPECT_FALSE(tty.take_tstp());
  EXPECT_FALSE(tty.take_cont());
  ::raise(SIGTERM);
  tty.drop_child_signals();
  EXPECT_EQ(tty.quit_signal(), SIGTERM);
  tty.clear_quit();
  EXPECT_EQ(tty.quit_signal(), 0);
  ::raise(SIGTSTP);
  EXPECT_TRUE(tty.take_tstp());
}

// Mended: a write to a terminal that takes nothing (a stopped link: the
// output is full) waited for ever, through the hang-up meant to end it.
// A signal to end that cuts the write short gives up the output; the
// writes after it are dropped.  In a child, whose standard output is a
// full pipe nobody reads.
TEST(Tty, ASignalToEndGivesUpAWriteThatWaits) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(p[1], 1);
    ::fcntl(1, F_SETFL, ::fcntl(1, F_GETFL) | O_NONBLOCK);
    while (::write(1, "x", 1) == 1) {
    }
    ::fcntl(1, F_SETFL, ::fcntl(1, F_GETFL) & ~O_NONBLOCK);  // full, and a write waits
    kv::platform::Tty tty;
    tty.catch_signals();
    struct itimerval t {};
    t.it_value.tv_usec = 100'000;
    // The hang-up a moment later (the timer's own handler without restart).
    struct sigaction alarm_hup {};
    alarm_hup.sa_handler = [](int) { ::kill(::getpid(), SIGHUP); };
    sigemptyset(&alarm_hup.sa_mask);
    ::sigaction(SIGALRM, &alarm_hup, nullptr);
    ::setitimer(ITIMER_REAL, &t, nullptr);
    const bool wrote = tty.write_all(std::string(4096, 'y'));
    const bool then = tty.write_all("more");
    ::_exit(!wrote && then && tty.quit_signal() == SIGHUP ? 0 : 1);
  }
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 500 && !ended; ++i) {
    ended = ::waitpid(child, &status, WNOHANG) == child;
    if (!ended) ::usleep(10'000);
  }
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  ::close(p[0]);
  ::close(p[1]);
  ASSERT_TRUE(ended) << "the write still waits";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(IdleWait, ThePassBeforeDecidesHowLongTheKeyTestWaits) {
  using kv::platform::KeyWait;
  using kv::platform::PassState;
  struct Case {
    PassState pass;
    KeyWait wait;
  };
  //          drew   timed  input  time
  const Case cases[] = {
      {{false, false, false, false}, KeyWait::UntilInput},
      {{false, false, false, true}, KeyWait::UntilSecond},
      {{true, false, false, true}, KeyWait::Short},    // drawn after input: another step may follow
      {{true, false, false, false}, KeyWait::Short},
      {{true, true, false, true}, KeyWait::UntilSecond},  // the new second drawn, nothing else
      {{false, false, true, false}, KeyWait::Short},   // a sequence or mouse report under way
      {{true, true, true, true}, KeyWait::Short},
      {{false, true, false, false}, KeyWait::UntilInput},  // the clock switched off meanwhile
  };
  for (const Case& c : cases)
    EXPECT_EQ(kv::platform::key_wait(c.pass), c.wait)
        << c.pass.drew << c.pass.after_timed_wake << c.pass.input_pending << c.pass.time_shown;
}

TEST_F(Input, MouseReportsAreHandedOutApartFromTheKeys) {
  InputQueue q = queue();
  send("\x1b[<0;10;5Mx\x1b[<0;10;5m");
  q.read_available();
  EXPECT_EQ(codes(q), std::vector<int>{'x'});
  const auto m = q.take_mouse();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_TRUE(m[0].press);
  EXPECT_TRUE(m[1].release);
  EXPECT_EQ(m[1].button, MouseButton::Left);
  EXPECT_EQ(m[1].row, 4);
  EXPECT_EQ(m[1].col, 9);
  EXPECT_TRUE(q.take_mouse().empty());
  // A wait that stops for the mouse ends with the report and no key.
  send("\x1b[<35;3;4M");
  q.wait_key(std::nullopt, true);
  EXPECT_FALSE(q.key_ready());
  EXPECT_EQ(q.take_mouse().size(), 1u);
}

TEST_F(Input, TheEndOfInputEndsTheWaitOnceItsKeysAreOut) {
  InputQueue q = queue();
  send("z");
  end_input();
  q.wait_key(std::nullopt, false);
  EXPECT_FALSE(q.over());
  EXPECT_EQ(codes(q), std::vector<int>{'z'});
  q.wait_key(std::nullopt, false);
  EXPECT_TRUE(q.over());
}

}  // namespace
