// The menus and the loader on the terminals users have: each terminfo
// entry, terminals that cannot draw, keys when standard input is a pipe,
// keys typed while the terminal is too small, a locale that is not UTF-8.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/harness/harness.h"

namespace {

namespace fs = std::filesystem;
using kvtest::Options;
using kvtest::Pty;
namespace keys = kvtest::keys;

constexpr const char* kMain = "KVACC-M1";
constexpr const char* kSub1 = "KVACC-S1";
const std::string kMainTitle = "   K O R V A N E    M A I N   A C C E S S O R   S Y S T E M   ";
const std::string kSub1Title = "   K O R V A N E   S U B #1   A C C E S S O R   S Y S T E M   ";
const std::string kNotice = "The screen needs a terminal of 80 x 25 or more.";
const std::string kNotice24 = "The screen needs a terminal of 80 x 24 or more.";  // KORVANE_ROWS=24

class Terminals : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(kvtest::make_home(home()), 0);
    // Every item runs a program that records its arguments.
    kvtest::write_script(home() + "/mark", "cd \"$(dirname \"$0\")\" && echo \"$@\" > ran.txt");
    std::string text;
    for (char l = 'A'; l <= 'D'; ++l)
      for (int n = 1; n <= 7; ++n) {
        const std::string id = std::string(1, l) + std::to_string(n);
        text += std::string(1, l) + "\t" + std::to_string(n) + "\t" + id + " name\t" + home() + "/mark " + id + "\n";
      }
    ASSERT_EQ(kvtest::import_items(home() + "/ACCSD15.DAT", text), 0);
  }

  const std::string& home() const { return dir_.path(); }

  // A program of the home, in it.
  Options direct(std::vector<std::string> argv) const {
    Options o;
    o.argv = std::move(argv);
    o.argv[0] = home() + "/" + o.argv[0];
    o.cwd = home();
    o.env["KORVANE_MOUSE"] = "0";
    return o;
  }
  // The same through a bash command line in which "$0" "$@" stand for it.
  Options shell(const std::string& command, std::vector<std::string> argv) const {
    Options o = direct(std::move(argv));
    o.argv.insert(o.argv.begin(), {"/bin/bash", "-c", command});
    return o;
  }

  std::string ran() const { return kvtest::read_file(home() + "/ran.txt"); }
  std::string launch_file() const { return kvtest::read_file(home() + "/ACCSLNCH.DAT"); }

  kvtest::TempDir dir_;
};

bool shows(const Pty& p, const std::string& title) { return p.text(3, 9, 62) == title; }

// The screen's cells, to compare one terminal's with another's.
using Cells = std::vector<kvtest::Cell>;
Cells cells(const Pty& p) {
  Cells c;
  for (int r = 0; r < 25; ++r)
    for (int col = 0; col < 80; ++col) c.push_back(p.cell(r, col));
  return c;
}

// An attribute as a terminal without colours shows it: coloured
// backgrounds in reverse video.
std::uint8_t mono(std::uint8_t attr) { return (attr & 0x70) ? 0x70 : 0x07; }

TEST_F(Terminals, EachTerminfoEntryGetsTheScreenInWhatItCanShow) {
  Cells reference;
  {
    Pty p(direct({"KCSUB1.EXE", kSub1}));
    ASSERT_TRUE(p.wait_for([&] { return shows(p, kSub1Title) && p.cell(9, 25).attr == 0x0B; })) << p.dump();
    reference = cells(p);
  }
  struct Case {
    const char* term;
    bool alt_screen, cursor_shape, colour;
  };
  const Case cases[] = {
      {"xterm-256color", true, true, true},
      {"screen", true, false, true},
      {"linux", false, false, true},
      {"vt100", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    Options o = direct({"KCSUB1.EXE", kSub1});
    o.env["TERM"] = c.term;
    Pty p(o);
    ASSERT_TRUE(p.wait_for([&] { return shows(p, kSub1Title) && p.cell(9, 25).ch == 'B'; })) << p.dump();
    // The bar drawn last: the whole screen is there.
    ASSERT_TRUE(p.wait_for([&] { return p.cell(9, 25).attr == (c.colour ? 0x0B : 0x07); })) << p.dump();
    const Cells got = cells(p);
    int faults = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
      const std::uint8_t want_attr = c.colour ? reference[i].attr : mono(reference[i].attr);
      if ((got[i].ch != reference[i].ch || got[i].attr != want_attr) && faults++ < 5)
        ADD_FAILURE() << "cell " << i / 80 << "," << i % 80 << ": " << int(got[i].ch) << "/" << int(got[i].attr)
                      << ", want " << int(reference[i].ch) << "/" << int(want_attr);
    }
    EXPECT_EQ(p.alt_screen(), c.alt_screen);
    EXPECT_EQ(p.output().find("\x1b[?1049h") != std::string::npos, c.alt_screen);
    EXPECT_EQ(p.output().find("\x1b[3 q") != std::string::npos, c.cursor_shape);
    // Up wraps to the second EXIT line, which ends the sub-menu.
    p.send(keys::Up);
    ASSERT_TRUE(p.wait_for([&] { return p.cell(17, 25).attr == (c.colour ? 0x0B : 0x07); })) << p.dump();
    p.send(keys::Enter);
    EXPECT_EQ(p.wait_exit(), 0) << p.dump();
    EXPECT_FALSE(p.alt_screen());
    EXPECT_TRUE(p.cursor_visible());
    EXPECT_TRUE(p.termios_echo());
    // Without an alternate screen the menu is cleared away at the end.
    if (!c.alt_screen) {
      EXPECT_FALSE(p.screen_contains(kSub1Title)) << p.dump();
    }
  }
}

TEST_F(Terminals, ATerminalThatCannotDrawIsRefusedInOneLine) {
  struct Case {
    const char* name;
    const char* term;  // null: TERM not set
    const char* redirect;
    const char* says;
  };
  const Case cases[] = {
      {"dumb", "dumb", "", "the terminal \"dumb\" cannot place the cursor"},
      {"TERM not set", nullptr, "", "TERM"},
      {"unknown", "kv-no-such-terminal", "", "\"kv-no-such-terminal\" is not in the terminfo database"},
      {"output to a file", "xterm-256color", ">out", "standard output is not a terminal"},
      // Named as it is, escaped: it would set the title and clear the screen.
      {"escapes in TERM", "\x1b]0;PWNED\x07\x1b[2J", "",
       "the terminal \"\\x1b]0;PWNED\\x07\\x1b[2J\" is not in the terminfo database"},
  };
  for (const Case& c : cases)
    for (const std::vector<std::string>& prog :
         {std::vector<std::string>{"KVLODER", "."}, std::vector<std::string>{"KORVAN1.EXE", kMain}}) {
      SCOPED_TRACE(std::string(c.name) + ", " + prog[0]);
      fs::remove(home() + "/out");
      Options o = shell(std::string("\"$0\" \"$@\" ") + c.redirect + " 2>err; echo \"rc=$?\"", prog);
      if (c.term)
        o.env["TERM"] = c.term;
      else
        o.unset_env.push_back("TERM");
      Pty p(o);
      ASSERT_EQ(p.wait_exit(), 0) << p.dump();
      // Nothing but the shell's line reached the terminal: no screen, no
      // clock line repeated.
      EXPECT_EQ(p.output(), "rc=1\r\n");
      const std::string err = kvtest::read_file(home() + "/err");
      EXPECT_EQ(err.rfind(prog[0] + ": ", 0), 0u) << err;
      EXPECT_NE(err.find(c.says), std::string::npos) << err;
      EXPECT_NE(err.find("80 x 25"), std::string::npos) << err;
      EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
      EXPECT_EQ(err.find_first_of("\x1b\x07"), std::string::npos) << err;
      EXPECT_EQ(kvtest::read_file(home() + "/out"), "");
    }
}

TEST_F(Terminals, AMenuThatCannotDrawEndsTheLoaderWithItsReportOnce) {
  // Only the menu finds a terminal it cannot use.
  fs::rename(home() + "/KORVAN1.EXE", home() + "/KORVAN1.BIN");
  kvtest::write_script(home() + "/KORVAN1.EXE", "TERM=dumb exec \"$(dirname \"$0\")/KORVAN1.BIN\" \"$@\"");
  Pty p(direct({"KVLODER", "."}));
  ASSERT_EQ(p.wait_exit(), 1) << p.dump();
  EXPECT_NE(p.output().find("KORVAN1.BIN: the terminal \"dumb\" cannot place the cursor"), std::string::npos);
  const std::string screen = p.screen_text();
  const std::string report = "[Kvloder] - Report For Program Return.";
  ASSERT_NE(screen.find(report), std::string::npos) << p.dump();
  EXPECT_EQ(screen.find(report, screen.find(report) + 1), std::string::npos) << p.dump();
  EXPECT_NE(screen.find("Program Return Code = 1"), std::string::npos) << p.dump();
}

TEST_F(Terminals, KeysComeFromTheTerminalWhenStandardInputIsAPipe) {
  // The programs started from the menu read the terminal too.
  kvtest::write_script(home() + "/mark",
                       "cd \"$(dirname \"$0\")\" && if [ -t 0 ]; then t=tty; else t=pipe; fi && echo \"$@\" $t > ran.txt");
  for (const char* feed : {"echo x", "sleep 60"}) {
    SCOPED_TRACE(feed);
    Pty p(shell(std::string(feed) + " | \"$0\" \"$@\"", {"KVLODER", "."}));
    ASSERT_TRUE(p.wait_for([&] { return shows(p, kMainTitle) && p.cell(9, 25).attr == 0x0B; })) << p.dump();
    p.send(keys::Down);
    ASSERT_TRUE(p.wait_for([&] { return p.cell(10, 25).attr == 0x0B; })) << p.dump();
    p.send(keys::Enter);
    ASSERT_TRUE(p.wait_for([&] { return ran() == "A2 tty\n"; })) << ran() << "\n" << p.dump();
    // The menu comes back and still hears the keys.
    ASSERT_TRUE(p.wait_for([&] { return shows(p, kMainTitle) && p.cell(9, 25).attr == 0x0B; })) << p.dump();
    p.send(keys::Down);
    ASSERT_TRUE(p.wait_for([&] { return p.cell(10, 25).attr == 0x0B; })) << p.dump();
    fs::remove(home() + "/ran.txt");
  }
}

// While the notice stands in for the screen, keys typed are thrown away:
// nothing starts that the user did not see.  80 x 24 shows the notice
// too, unless KORVANE_ROWS=24, whose notice names the 24 rows it needs.
TEST_F(Terminals, KeysTypedWhileTheTerminalIsTooSmallAreThrownAway) {
  struct Case {
    int rows, cols;
    const char* setting;  // KORVANE_ROWS, null unset
  };
  for (const Case& c : {Case{20, 40, "24"}, Case{24, 80, nullptr}, Case{23, 80, "24"}}) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows");
    kvtest::write_file(home() + "/ACCSLNCH.DAT", std::string(200, '\0'));
    Options o = direct({"KORVAN1.EXE", kMain});
    o.rows = c.rows;
    o.cols = c.cols;
    if (c.setting) o.env["KORVANE_ROWS"] = c.setting;
    Pty p(o);
    const std::string& notice = c.setting ? kNotice24 : kNotice;
    auto notice_at = [&](int cols) {
      return p.wait_for([&] { return kvtest::rtrim(p.row_text(0)) == kvtest::rtrim(notice.substr(0, cols - 1)); });
    };
    ASSERT_TRUE(notice_at(c.cols)) << p.dump();
    const std::string before = launch_file();
    // Down and Enter typed unseen would launch item 2.
    p.send(keys::Down);
    p.send(keys::Enter);
    ASSERT_TRUE(p.wait_for([&] { return p.pending_input() == 0; })) << p.dump();
    p.resize(c.rows, c.cols + 5);
    ASSERT_TRUE(notice_at(c.cols + 5)) << p.dump();
    p.send(keys::Down);
    p.resize(25, 80);
    ASSERT_TRUE(p.wait_for([&] { return shows(p, kMainTitle) && p.cell(9, 25).attr == 0x0B; })) << p.dump();
    EXPECT_FALSE(p.exited());
    EXPECT_EQ(launch_file(), before);
    // What is typed now the menu answers.
    p.send(keys::Down);
    ASSERT_TRUE(p.wait_for([&] { return p.cell(10, 25).attr == 0x0B; })) << p.dump();
    p.send(keys::Enter);
    ASSERT_EQ(p.wait_exit(), 0) << p.dump();
    EXPECT_EQ(launch_file().rfind(home() + "/mark A2", 0), 0u) << launch_file();
  }
}

// The Linux console in a locale that is not UTF-8: the lines through its
// entry's own strings (enacs, then SO and SI), never ESC ( 0, which it
// ignores in its UTF-8 mode; what is not a line (the dots of "[ 1 ]..")
// in the normal set, where its acsc would make arrows of them.
TEST_F(Terminals, TheLinuxConsoleGetsLinesThroughItsEntrysStrings) {
  Options o = direct({"KCSUB1.EXE", kSub1});
  o.env["TERM"] = "linux";
  o.utf8 = false;
  Pty p(o);
  ASSERT_TRUE(p.wait_for([&] { return shows(p, kSub1Title) && p.cell(17, 25).ch == 'E'; })) << p.dump();
  const std::string& out = p.output();
  EXPECT_EQ(out.find("\x1b(0"), std::string::npos);
  const std::size_t enacs = out.find("\x1b)0");
  ASSERT_NE(enacs, std::string::npos);
  EXPECT_LT(enacs, out.find('\x0e'));
  for (std::size_t at = out.find("].."); at != std::string::npos; at = out.find("]..", at + 1)) {
    const std::size_t shift = out.find_last_of("\x0e\x0f", at);
    EXPECT_TRUE(shift == std::string::npos || out[shift] == '\x0f') << "dots shifted at " << at;
  }
  for (unsigned char b : out) ASSERT_LT(b, 0x80);
  EXPECT_EQ(p.cell_unicode(0, 0), U'┌');
  EXPECT_EQ(p.cell_unicode(9, 22), U'.');
}

// Under GNU screen (TERM screen*, STY set) the mouse stays off, unless
// KORVANE_MOUSE=1: screen holds a lone Esc back while reports are on.
TEST_F(Terminals, NoMouseUnderGnuScreenUnlessAskedFor) {
  struct Case {
    const char* term;
    const char* sty;
    const char* mouse;
    bool reports;
  };
  const Case cases[] = {{"screen", "4242.pts-1.host", nullptr, false},
                        {"screen-256color", "4242.pts-1.host", nullptr, false},
                        {"screen", "4242.pts-1.host", "1", true},
                        {"screen", nullptr, nullptr, true},
                        {"xterm-256color", "4242.pts-1.host", nullptr, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + (c.sty ? " STY" : "") + (c.mouse ? " KORVANE_MOUSE=1" : ""));
    Options o = direct({"KCSUB1.EXE", kSub1});
    o.env["TERM"] = c.term;
    o.env.erase("KORVANE_MOUSE");
    if (c.mouse)
      o.env["KORVANE_MOUSE"] = c.mouse;
    else
      o.unset_env.push_back("KORVANE_MOUSE");
    if (c.sty)
      o.env["STY"] = c.sty;
    else
      o.unset_env.push_back("STY");
    Pty p(o);
    ASSERT_TRUE(p.wait_for([&] { return shows(p, kSub1Title) && p.cell(9, 25).attr == 0x0B; })) << p.dump();
    if (c.reports) {
      EXPECT_TRUE(p.wait_for([&] { return p.mouse_mode() != 0; }));
    } else {
      EXPECT_EQ(p.mouse_mode(), 0);
      EXPECT_EQ(p.output().find("\x1b[?1000h"), std::string::npos);
    }
    // A lone Esc still reaches the help window and closes it.
    p.send(keys::F1);
    ASSERT_TRUE(p.wait_row(5, "HELP")) << p.dump();
    p.send_esc();
    EXPECT_TRUE(p.wait_for([&] { return !p.row_contains(5, "HELP"); })) << p.dump();
  }
}

// The PC's colours where the entry has 256 or direct colour, the
// terminal's sixteen where asked for or where it has no more; the cursor's
// shape reset at the end to the terminal's default (CSI 0 SP q), never the
// entry's Se (xterm's: a steady block, whatever the user had), and the
// alternate screen left.
TEST_F(Terminals, PcColoursAndTheCursorResetOfEachEntry) {
  struct Case {
    const char* term;
    const char* colors;  // KORVANE_COLORS
    const char* sgr;     // in the output
    std::uint32_t frame_bg;  // row 0's cyan, as the emulator decodes it (0: not checked)
    const char* reset;
  };
  const Case cases[] = {
      {"xterm-direct", nullptr, ";48;2;0;170;170", 0x00AAAA, "\x1b[0 q"},
      {"xterm-256color", nullptr, ";48;5;37", 0, "\x1b[0 q"},
      {"xterm-256color", "terminal", ";46", 0, "\x1b[0 q"},
      {"screen", nullptr, ";46", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + (c.colors ? " KORVANE_COLORS" : ""));
    Options o = direct({"KCSUB1.EXE", kSub1});
    o.env["TERM"] = c.term;
    o.unset_env = {"COLORTERM"};
    if (c.colors)
      o.env["KORVANE_COLORS"] = c.colors;
    else
      o.unset_env.push_back("KORVANE_COLORS");
    Pty p(o);
    ASSERT_TRUE(p.wait_for([&] { return shows(p, kSub1Title) && p.cell(9, 25).attr == 0x0B; })) << p.dump();
    EXPECT_NE(p.output().find(c.sgr), std::string::npos);
    EXPECT_EQ(p.cell(0, 0).attr, 0x31);
    if (c.frame_bg) {
      EXPECT_EQ(p.rgb(0, 0).bg, c.frame_bg);
    }
    p.send(keys::Up);
    ASSERT_TRUE(p.wait_for([&] { return p.cell(17, 25).attr == 0x0B; })) << p.dump();
    p.send(keys::Enter);
    ASSERT_EQ(p.wait_exit(), 0) << p.dump();
    if (c.reset) {
      ASSERT_NE(p.output().rfind(c.reset), std::string::npos);
      EXPECT_GT(p.output().rfind(c.reset), p.output().rfind("\x1b[3 q"));
      EXPECT_EQ(p.output().find("\x1b[2 q"), std::string::npos);
      EXPECT_EQ(p.cursor_shape(), 1) << "the emulator's own block";
    }
    EXPECT_FALSE(p.alt_screen());
  }
}

// GNU screen may have no alternate screen (Debian's altscreen off): the
// last screen is cleared in the terminal's own colours before it is left,
// so the PC's colours never stay under the shell's lines.  Elsewhere the
// user's screen comes back as it was, with nothing cleared at the end.
TEST_F(Terminals, UnderGnuScreenTheEndClearsInTheTerminalsColours) {
  for (const char* sty : {"4242.pts-1.host", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(sty ? "STY" : "no STY");
    Options o = direct({"KCSUB1.EXE", kSub1});
    o.env["TERM"] = "screen";
    if (sty)
      o.env["STY"] = sty;
    else
      o.unset_env.push_back("STY");
    Pty p(o);
    ASSERT_TRUE(p.wait_for([&] { return shows(p, kSub1Title) && p.cell(9, 25).attr == 0x0B; })) << p.dump();
    p.send(keys::Enter);
    ASSERT_EQ(p.wait_exit(), 0) << p.dump();
    const std::string& out = p.output();
    const std::size_t leave = out.rfind("\x1b[?1049l");
    ASSERT_NE(leave, std::string::npos);
    const std::size_t clear = out.rfind("\x1b[0m\x1b[H\x1b[2J", leave);
    if (sty) {
      ASSERT_NE(clear, std::string::npos);
      EXPECT_GT(clear, out.rfind("\x1b[?2026l")) << "after the last frame";
    } else {
      EXPECT_TRUE(clear == std::string::npos || clear < out.rfind("\x1b[?2026l"));
    }
    EXPECT_FALSE(p.alt_screen());
  }
}

// What a code page 437 character of the menus shows as on a terminal
// without UTF-8, as libvterm holds it; 0 for a character this test does not
// expect on the menus.
char32_t without_utf8(std::uint8_t ch) {
  switch (ch) {
    case 0xC4: case 0xCD: return U'─';
    case 0xB3: case 0xBA: return U'│';
    case 0xDA: case 0xC9: return U'┌';
    case 0xBF: case 0xBB: return U'┐';
    case 0xC0: case 0xC8: return U'└';
    case 0xD9: case 0xBC: return U'┘';
    case 0xB0: return U'▒';
    case 0xDF: return U'⎺';  // upper half block: scan line 1
    case 0x0F: return U'*';  // ☼
    case 0x18: return U'^';
    case 0x19: return U'v';
    default: return ch >= 0x20 && ch < 0x7F ? ch : 0;
  }
}

TEST_F(Terminals, ALocaleThatIsNotUtf8GetsLineDrawingAndNoByteAbove0x7F) {
  // The main menu (clock off) and its help window, first on a UTF-8
  // terminal, then on one that is not.
  Cells menu, help;
  {
    Pty p(direct({"KORVAN1.EXE", kMain, "OFF"}));
    ASSERT_TRUE(p.wait_for([&] { return shows(p, kMainTitle) && p.cell(9, 25).attr == 0x0B; })) << p.dump();
    menu = cells(p);
    p.send(keys::F1);
    ASSERT_TRUE(p.wait_row(18, "Press Esc")) << p.dump();
    help = cells(p);
  }
  Options o = shell("\"$0\" \"$@\"; printf 'qx-END\\n'", {"KORVAN1.EXE", kMain, "OFF"});
  o.utf8 = false;
  Pty p(o);
  // An erased cell shows as a blank.
  auto unicode = [&](int row, int col) {
    const char32_t u = p.cell_unicode(row, col);
    return u == 0 ? U' ' : u;
  };
  auto expect_like = [&](const Cells& want, const char* what) {
    SCOPED_TRACE(what);
    int faults = 0;
    for (int i = 0; i < 25 * 80; ++i) {
      const char32_t shows_as = without_utf8(want[i].ch);
      ASSERT_NE(shows_as, 0u) << "code " << int(want[i].ch) << " at " << i / 80 << "," << i % 80;
      if ((unicode(i / 80, i % 80) != shows_as || p.cell(i / 80, i % 80).attr != want[i].attr) && faults++ < 5)
        ADD_FAILURE() << "cell " << i / 80 << "," << i % 80 << ": U+" << std::hex << unsigned(unicode(i / 80, i % 80))
                      << ", want U+" << unsigned(shows_as);
    }
  };
  ASSERT_TRUE(p.wait_for([&] { return shows(p, kMainTitle) && p.cell(9, 25).attr == 0x0B; })) << p.dump();
  expect_like(menu, "menu");
  p.send(keys::F1);
  ASSERT_TRUE(p.wait_row(18, "Press Esc")) << p.dump();
  expect_like(help, "help");
  p.send_esc();
  ASSERT_TRUE(p.wait_for([&] { return p.text(18, 13, 9) != "Press Esc"; })) << p.dump();
  // The last EXIT line ends the menu; the shell's text after it is ASCII
  // again, not line drawing.
  p.send(keys::Up);
  p.send(keys::Enter);
  ASSERT_TRUE(p.wait_text("qx-END")) << p.dump();
  EXPECT_EQ(p.wait_exit(), 0);
  for (unsigned char b : p.output()) ASSERT_LT(b, 0x80);
}

// An entry's padding ($<2> in vt220's smacs) is a delay, never text: on
// a serial terminal it shifted the items and garbled the clock.
TEST_F(Terminals, PaddingOfTheEntryIsNeverWritten) {
  Options o = direct({"KORVAN1.EXE", kMain});
  o.env["TERM"] = "vt220";
  o.utf8 = false;
  Pty p(o);
  ASSERT_TRUE(p.wait_for([&] { return shows(p, kMainTitle) && p.text(20, 8, 3) != "   "; })) << p.dump();
  EXPECT_NE(p.output().find("\x1b(0"), std::string::npos);  // the line-drawing set is used
  EXPECT_EQ(p.output().find("$<"), std::string::npos) << p.output();
  EXPECT_EQ(p.cell_unicode(0, 0), U'\u250C') << p.dump();  // the frame's corner, a line
  p.send(keys::Up);
  p.send(keys::Enter);
  EXPECT_EQ(p.wait_exit(), 0);
  EXPECT_EQ(p.output().find("$<"), std::string::npos);
}

TEST_F(Terminals, KorvaneUtf8OverridesTheLocale) {
  struct Case {
    bool utf8_locale;
    const char* value;
    bool utf8_out;
  };
  const Case cases[] = {{true, "0", false}, {false, "1", true}, {true, "yes", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Options o = direct({"KCSUB1.EXE", kSub1});
    o.utf8 = c.utf8_locale;
    o.env["KORVANE_UTF8"] = c.value;
    Pty p(o);
    ASSERT_TRUE(p.wait_for([&] { return p.text(3, 9, 5) == kSub1Title.substr(0, 5) && p.cell(9, 25).ch == 'B'; }))
        << p.dump();
    ASSERT_TRUE(p.wait_for([&] { return p.cell(17, 25).ch == 'E'; })) << p.dump();
    bool high = false;
    for (unsigned char b : p.output()) high = high || b >= 0x80;
    EXPECT_EQ(high, c.utf8_out);
    if (c.utf8_locale) {
      EXPECT_EQ(p.cell_unicode(0, 0), c.utf8_out ? U'╔' : U'┌');
    }
  }
}

}  // namespace
