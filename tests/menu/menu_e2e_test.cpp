// The four menus end to end: real programs in a pseudo-terminal, in a home
// directory with the loader, the menus and an item file made by kvitems.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <csignal>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/golden.h"
#include "tests/harness/harness.h"

namespace {

using kvtest::Options;
using kvtest::Pty;
namespace keys = kvtest::keys;

// The codes and tokens the programs hand over (as the launch file shows them).
constexpr const char* kMain = "KVACC-M1";
constexpr const char* kSub1 = "KVACC-S1";
constexpr const char* kSub2 = "KVACC-S2";
constexpr const char* kSub3 = "KVACC-S3";

// The four menus.  How each one looks is its golden picture
// (tests/golden/<picture>.txt), taken with the bar on line 1 and the
// default test items ("A1 name" ...).
struct Menu {
  const char* program;
  const char* code;
  const char* picture;
  const char* mark;  // what tells its title from the others'
  bool clock;
};

const Menu kMenus[] = {
    {"KORVAN1.EXE", kMain, "main-menu", "M A I N", true},
    {"KCSUB1.EXE", kSub1, "kcsub1", "S U B #1", false},
    {"KCSUB2.EXE", kSub2, "kcsub2", "S U B #2", false},
    {"KCSUB3.EXE", kSub3, "kcsub3", "S U B #3", false},
};

// "Www Mmm dd hh:mm:ss yyyy" with English names.  Checked by hand: std::regex
// trips GCC's maybe-uninitialized warning in optimised sanitizer builds.
bool clock_line_shape(const std::string& s) {
  static const char* const kShape = "WWW MMM 0d 2d:5d:6d dddd";
  if (s.size() != 24) return false;
  const std::string days = "SunMonTueWedThuFriSat", months = "JanFebMarAprMayJunJulAugSepOctNovDec";
  auto named = [&](const std::string& names, int at) {
    for (std::size_t i = 0; i < names.size(); i += 3)
      if (s.compare(at, 3, names, i, 3) == 0) return true;
    return false;
  };
  if (!named(days, 0) || !named(months, 4)) return false;
  for (int i = 7; i < 24; ++i) {
    const char want = kShape[i], got = s[i];
    const bool digit = got >= '0' && got <= '9';
    if (want == 'd' ? !digit
        : want == '0' ? std::strchr(" 123", got) == nullptr || got == '\0'
        : want == '2' ? got < '0' || got > '2'
        : want == '5' ? got < '0' || got > '5'
        : want == '6' ? got < '0' || got > '6'
        : got != want)
      return false;
  }
  return true;
}

// The time the pictures show on the clock line.
constexpr const char* kPictureTime = "Sun Jan  5 03:04:05 2025";

// The clock line (row 20, columns 8 to 31) changes with the time: a line
// of the right shape in white on red reads as the pictures' time, so
// the comparison checks everything else about it.  Where a window covers
// all but its first `shown` columns, those must start a weekday's name.
void mask_clock(kvtest::Picture& p, int shown = 24) {
  const std::string line = p.text(20, 8, 24);
  for (int c = 8; c < 8 + shown; ++c)
    if (p.at(20, c).attr != 0x4F) return;
  bool ok = shown == 24 && clock_line_shape(line);
  for (const char* day : {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"})
    if (shown == 2 && line.compare(0, 2, day) == 0) ok = true;
  if (ok) p.put_text(20, 8, std::string(kPictureTime).substr(0, shown));
}

::testing::AssertionResult looks_like(Pty& pty, const std::string& picture, int clock_shown = 24) {
  return kvtest::wait_golden(pty, picture, [&](kvtest::Picture& p) { mask_clock(p, clock_shown); });
}

// Items of the test home: listing letter, number, name, path data.
struct Item {
  char listing;
  int number;
  std::string name, path;
};

class Home : public ::testing::Test {
 protected:
  void SetUp() override {
    // The home as users make it; the test's own menus replace the defaults.
    ASSERT_EQ(kvtest::make_home(home()), 0);
    // A program that records its arguments beside itself.
    kvtest::write_script(home() + "/mark", "cd \"$(dirname \"$0\")\" && echo \"$@\" > ran.txt");
    ASSERT_EQ(::access((home() + "/mark").c_str(), X_OK), 0);
    set_items({});
  }

  const std::string& home() const { return dir_.path(); }

  // Writes ACCSD15.DAT through kvitems: every listing gets seven names
  // ("A1 name" ...) with the mark program, unless `items` says otherwise.
  void set_items(const std::vector<Item>& items) {
    std::string text = "# test menus\n";
    for (char l = 'A'; l <= 'D'; ++l)
      for (int n = 1; n <= 7; ++n) {
        std::string name = std::string(1, l) + std::to_string(n) + " name";
        std::string path = home() + "/mark " + std::string(1, l) + std::to_string(n);
        for (const Item& it : items)
          if (it.listing == l && it.number == n) name = it.name, path = it.path;
        text += std::string(1, l) + "\t" + std::to_string(n) + "\t" + name + "\t" + path + "\n";
      }
    ASSERT_EQ(kvtest::import_items(home() + "/ACCSD15.DAT", text), 0);
  }

  Options opts(std::vector<std::string> argv, bool mouse = false) const {
    Options o;
    o.argv = std::move(argv);
    o.argv[0] = home() + "/" + o.argv[0];
    o.cwd = home();
    o.env["KORVANE_MOUSE"] = mouse ? "1" : "0";
    return o;
  }

  std::string launch_request() const {
    std::string s = kvtest::read_file(home() + "/ACCSLNCH.DAT");
    return s.substr(0, s.find('\0'));
  }

  kvtest::TempDir dir_;
};

// The menu is up: its title, and the bar (light cyan on black) on its line.
bool menu_shown(const Pty& pty, const Menu& m, int bar_row = 9) {
  return pty.row_contains(3, m.mark) && pty.row_contains(3, "A C C E S S O R") &&
         pty.cell(bar_row, 25).attr == 0x0B;
}
// The clock shows a time (the menus without one: at once).
bool clock_up(const Pty& pty, const Menu& m) { return !m.clock || pty.text(20, 8, 3) != "   "; }

TEST_F(Home, EachMenuScreenCellByCell) {
  for (const Menu& m : kMenus) {
    Pty pty(opts({m.program, m.code}));
    ASSERT_TRUE(pty.wait_for([&] { return menu_shown(pty, m) && clock_up(pty, m); }))
        << m.program << "\n" << pty.dump();
    EXPECT_TRUE(looks_like(pty, m.picture)) << m.program;
    EXPECT_FALSE(pty.cursor_visible()) << m.program;
  }
}

// The four menus as the default set fills them, which is what a new user
// sees (and what the README shows).
TEST_F(Home, EachMenuAsShippedCellByCell) {
  ASSERT_EQ(kvtest::import_items(home() + "/ACCSD15.DAT",
                                 kvtest::read_file(std::string(KV_SOURCE_DIR_FOR_TESTS) + "/share/default-items.txt")),
            0);
  for (const Menu& m : kMenus) {
    Pty pty(opts({m.program, m.code}));
    ASSERT_TRUE(pty.wait_for([&] { return menu_shown(pty, m) && clock_up(pty, m); }))
        << m.program << "\n" << pty.dump();
    EXPECT_TRUE(looks_like(pty, std::string("shipped-") + m.picture)) << m.program;
  }
}

TEST_F(Home, ClockSwitchedOffByOptionWordAndByF4) {
  const Menu& m = kMenus[0];
  for (const char* word : {"OFF", "off", "Off"}) {
    Pty pty(opts({m.program, m.code, word}));
    ASSERT_TRUE(pty.wait_for([&] { return menu_shown(pty, m); })) << pty.dump();
    EXPECT_TRUE(looks_like(pty, "main-menu-off")) << word;
    // F4 brings the field up and the time into it.
    pty.send(keys::F4);
    ASSERT_TRUE(pty.wait_for([&] { return pty.text(20, 8, 3) != "\xB0\xB0\xB0"; }));
    ASSERT_TRUE(pty.wait_for([&] { return pty.text(20, 8, 1) != " "; }));
    EXPECT_TRUE(looks_like(pty, "main-menu")) << word;
  }
  for (const char* word : {"OFFX", "ON"}) {
    Pty pty(opts({m.program, m.code, word}));
    ASSERT_TRUE(pty.wait_for([&] { return menu_shown(pty, m) && pty.text(20, 8, 1) != " "; }))
        << word << "\n" << pty.dump();
    EXPECT_TRUE(looks_like(pty, "main-menu")) << word;
  }
  // F4 with the clock on: columns 7 to 35 turn into backdrop and stay so
  // while the bar moves.
  Pty pty(opts({m.program, m.code}));
  ASSERT_TRUE(pty.wait_for([&] { return menu_shown(pty, m) && pty.text(20, 8, 1) != " "; }));
  pty.send(keys::F4);
  ASSERT_TRUE(pty.wait_for([&] { return pty.text(20, 7, 29) == std::string(29, '\xB0'); }));
  pty.send(keys::Down);
  ASSERT_TRUE(pty.wait_for([&] { return pty.cell(10, 25).attr == 0x0B; }));
  EXPECT_TRUE(looks_like(pty, "main-menu-off-line2"));
}

// Times the process went to sleep (voluntary context switches).
long sleeps_of(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  long n = -1;
  while (f >> key)
    if (key == "voluntary_ctxt_switches:") f >> n;
  return n;
}

// The seconds of the day a clock line shows, -1 when it shows none.
int day_seconds(const std::string& line) {
  if (!clock_line_shape(line)) return -1;
  auto num = [&](int at) { return (line[at] - '0') * 10 + (line[at + 1] - '0'); };
  return num(11) * 3600 + num(14) * 60 + num(17);
}

// At rest: the clock is drawn in every second, one short update each,
// the menu asleep in between; with the clock switched off it writes
// nothing and does not wake.
TEST_F(Home, IdleMenuDrawsEverySecondAndSleepsBetween) {
  using namespace std::chrono_literals;
  const Menu& m = kMenus[0];
  Pty pty(opts({m.program, m.code}));
  ASSERT_TRUE(pty.wait_for([&] { return menu_shown(pty, m) && day_seconds(pty.text(20, 8, 24)) >= 0; }))
      << pty.dump();
  const std::string first = pty.text(20, 8, 24);
  ASSERT_TRUE(pty.wait_for([&] { return pty.text(20, 8, 24) != first; }, 5s)) << pty.dump();
  const std::size_t from = pty.output().size();
  const long sleeps = sleeps_of(pty.pid());
  const int start = day_seconds(pty.text(20, 8, 24));
  constexpr int kSeconds = 3;
  ASSERT_TRUE(pty.wait_for([&] { return (day_seconds(pty.text(20, 8, 24)) - start + 86400) % 86400 >= kSeconds; },
                           15s))
      << pty.dump();
  const std::string window = pty.output().substr(from);
  const long slept = sleeps_of(pty.pid()) - sleeps;
  const int seconds = (day_seconds(pty.text(20, 8, 24)) - start + 86400) % 86400;

  // Replayed one by one, the updates show each second in turn.  Each
  // writes only the digits that change, with no move between them, from
  // where the last one left the cursor: the screen is read before each
  // move (a backspace, a CR or a sequence) and at the end.
  kvtest::VtScreen vt;
  vt.feed(pty.output().substr(0, from));
  std::vector<int> drawn;
  const auto note_second = [&] {
    std::string line;
    for (int c = 8; c < 32; ++c) line += static_cast<char>(vt.cell(20, c).ch);
    const int s = day_seconds(line);
    if (s >= 0 && s != (drawn.empty() ? start : drawn.back())) drawn.push_back(s);
  };
  for (const char b : window) {
    if (b == '\b' || b == '\r' || b == '\x1b') note_second();
    vt.feed(std::string(1, b));
  }
  note_second();
  ASSERT_EQ(static_cast<int>(drawn.size()), seconds) << kvtest::utf8(window);
  for (int i = 0; i < seconds; ++i) EXPECT_EQ(drawn[i], (start + 1 + i) % 86400) << i;
  EXPECT_LE(window.size(), 10u * seconds) << kvtest::utf8(window);
  EXPECT_LE(slept, 2 * seconds + 3);

  pty.send(keys::F4);
  ASSERT_TRUE(pty.wait_for([&] { return pty.text(20, 7, 29) == std::string(29, '\xB0'); }));
  // Two turns of the second go by without a byte and without waking.
  const std::size_t off_from = pty.output().size();
  const long off_sleeps = sleeps_of(pty.pid());
  const auto until = std::chrono::steady_clock::now() + 2s;
  pty.wait_for([&] { return std::chrono::steady_clock::now() >= until; }, 3s);
  EXPECT_EQ(pty.output().size(), off_from) << kvtest::utf8(pty.output().substr(off_from));
  EXPECT_LE(sleeps_of(pty.pid()) - off_sleeps, 2);
}

// Mended: each update of the clock, read as it arrives, shows the second
// the wall clock is in at its arrival (the time was read from a coarse
// clock that lagged the wait's by up to a tick: always the second before),
// and the seconds follow each other without a gap.
TEST_F(Home, EachClockUpdateShowsTheSecondItArrivesIn) {
  using namespace std::chrono_literals;
  const Menu& m = kMenus[0];
  Options o = opts({m.program, m.code});
  o.env["TZ"] = "UTC0";
  Pty pty(o);
  ASSERT_TRUE(pty.wait_for([&] { return menu_shown(pty, m) && day_seconds(pty.text(20, 8, 24)) >= 0; }))
      << pty.dump();
  int last = day_seconds(pty.text(20, 8, 24));
  for (int update = 0; update < 4; ++update) {
    std::chrono::system_clock::time_point arrived;
    ASSERT_TRUE(pty.wait_for(
        [&] {
          if (day_seconds(pty.text(20, 8, 24)) == last) return false;
          arrived = std::chrono::system_clock::now();
          return true;
        },
        5s))
        << pty.dump();
    const int shown = day_seconds(pty.text(20, 8, 24));
    const long long wall = std::chrono::duration_cast<std::chrono::seconds>(arrived.time_since_epoch()).count();
    EXPECT_EQ(shown, static_cast<int>(wall % 86400)) << "update " << update;
    EXPECT_EQ(shown, (last + 1) % 86400) << "update " << update;
    last = shown;
  }
}

TEST_F(Home, BarWrapsAndRestoresTheLineItLeaves) {
  for (const Menu& m : {kMenus[0], kMenus[2]}) {
    const std::string pic = m.picture;
    Pty pty(opts({m.program, m.code}));
    ASSERT_TRUE(pty.wait_for([&] { return menu_shown(pty, m) && clock_up(pty, m); }));
    // Up from line 1 wraps to line 9; Down from line 9 back to line 1.
    pty.send(keys::Up);
    ASSERT_TRUE(pty.wait_for([&] { return pty.cell(17, 25).attr == 0x0B; })) << pty.dump();
    EXPECT_TRUE(looks_like(pty, pic + "-line9"));
    pty.send(keys::Down);
    ASSERT_TRUE(pty.wait_for([&] { return pty.cell(9, 25).attr == 0x0B; }));
    EXPECT_TRUE(looks_like(pty, pic));
    // Line 7 to line 8: line 7 back in the item colour, EXIT line in the bar.
    for (int i = 0; i < 7; ++i) pty.send(keys::Down);
    ASSERT_TRUE(pty.wait_for([&] { return pty.cell(16, 25).attr == 0x0B; })) << pty.dump();
    EXPECT_TRUE(looks_like(pty, pic + "-line8"));
  }
}

// KORVANE_CURSOR=bar: after every frame the hidden cursor rests at the
// start of the chosen line, or the first line of an open window, never on
// the clock, so that a braille display that follows it shows the choice.
// Without the setting the screens are the pictures all the same.
TEST_F(Home, TheCursorRestsOnTheBarWhereTheSettingSaysSo) {
  using namespace std::chrono_literals;
  const Menu& m = kMenus[0];
  Options o = opts({m.program, m.code});
  o.env["KORVANE_CURSOR"] = "bar";
  Pty pty(o);
  auto rests_at = [&](int row, int col) { return pty.cursor_row() == row && pty.cursor_col() == col; };
  ASSERT_TRUE(pty.wait_for([&] { return menu_shown(pty, m) && clock_up(pty, m) && rests_at(9, 25); })) << pty.dump();
  EXPECT_FALSE(pty.cursor_visible());
  EXPECT_TRUE(looks_like(pty, m.picture));
  pty.send(keys::Down);
  ASSERT_TRUE(pty.wait_for([&] { return pty.cell(10, 25).attr == 0x0B && rests_at(10, 25); })) << pty.dump();
  // The clock's next second is drawn, and the cursor is back on the bar.
  const std::string second = pty.text(20, 8, 24);
  ASSERT_TRUE(pty.wait_for([&] { return pty.text(20, 8, 24) != second; }, 5s)) << pty.dump();
  ASSERT_TRUE(pty.wait_for([&] { return rests_at(10, 25); })) << pty.dump();
  pty.send(keys::Up);
  ASSERT_TRUE(pty.wait_for([&] { return pty.cell(9, 25).attr == 0x0B && rests_at(9, 25); })) << pty.dump();
  // The help window: its title, every second; closed, the bar again.
  pty.send(keys::F1);
  ASSERT_TRUE(pty.wait_row(5, "KORVANE ACCESSOR SYSTEM HELP INFORMATION")) << pty.dump();
  ASSERT_TRUE(pty.wait_for([&] { return rests_at(5, static_cast<int>(pty.text(5, 0, 80).find("KORVANE"))); })) << pty.dump();
  pty.send_esc();
  ASSERT_TRUE(pty.wait_for([&] { return !pty.row_contains(5, "HELP") && rests_at(9, 25); })) << pty.dump();
  // The editor: its prompt's first line while the input cursor is hidden.
  pty.send(keys::CtrlE);
  ASSERT_TRUE(pty.wait_for([&] { return pty.cursor_visible() && pty.screen_contains("Listing"); })) << pty.dump();
  pty.send_esc();
  ASSERT_TRUE(pty.wait_for([&] { return menu_shown(pty, m) && !pty.cursor_visible() && rests_at(9, 25); }))
      << pty.dump();
  EXPECT_FALSE(pty.exited());
}

TEST_F(Home, ItemFileContentsOnTheScreen) {
  const Menu& m = kMenus[0];
  // A 37-character name reaches column 61, and its bar too.
  set_items({{'A', 1, std::string(36, 'N') + "Z", "/bin/true"}});
  {
    Pty pty(opts({m.program, m.code}));
    ASSERT_TRUE(pty.wait_for([&] { return menu_shown(pty, m) && clock_up(pty, m); }));
    EXPECT_TRUE(looks_like(pty, "main-menu-long-name"));
  }
  // A file of zeros: blank lines, a bar of no width; a missing file: the
  // placeholders as plain text.
  struct Case { std::string file; const char* picture; } cases[] = {
      {std::string(4800, '\0'), "main-menu-zero-file"}, {"", "main-menu-no-file"}};
  for (const auto& c : cases) {
    if (c.file.empty())
      std::remove((home() + "/ACCSD15.DAT").c_str());
    else
      kvtest::write_file(home() + "/ACCSD15.DAT", c.file);
    Pty pty(opts({m.program, m.code}));
    ASSERT_TRUE(pty.wait_for([&] { return pty.row_contains(3, m.mark) && pty.cell(16, 25).ch == 'E'; }));
    ASSERT_TRUE(pty.wait_for([&] { return pty.text(20, 8, 1) != " "; }));
    EXPECT_TRUE(looks_like(pty, c.picture));
  }
}

TEST_F(Home, ArgumentChecksShowKindTwoAndEndWithZero) {
  struct Case { std::vector<std::string> argv; } cases[] = {
      {{"KORVAN1.EXE"}},
      {{"KORVAN1.EXE", ""}},
      {{"KORVAN1.EXE", "KVACC-M12"}},
      {{"KORVAN1.EXE", "kvacc-m1"}},
      {{"KORVAN1.EXE", kMain, "OFF", "x"}},
      {{"KORVAN1.EXE", kSub1}},
      {{"KCSUB1.EXE", kSub1, "OFF"}},
      {{"KCSUB2.EXE", kSub1}},
      {{"KCSUB2.EXE", kMain}},
      {{"KCSUB3.EXE"}},
      {{"KCSUB3.EXE", "KVACC-S"}},
  };
  for (const auto& c : cases) {
    std::string what;
    for (const auto& a : c.argv) what += "'" + a + "' ";
    Pty pty(opts(c.argv));
    ASSERT_TRUE(pty.wait_row(4, "Use Kvloder.exe to run this program. Read the Korvane.doc file."))
        << what << "\n" << pty.dump();
    EXPECT_TRUE(looks_like(pty, "error-2")) << what;
    pty.send(keys::Enter);
    pty.send_esc();
    EXPECT_EQ(pty.wait_exit(), 0) << what;
  }
  EXPECT_EQ(launch_request(), "");
  // An item file that cannot be read ends the program the same way.
  std::remove((home() + "/ACCSD15.DAT").c_str());
  ASSERT_EQ(::mkdir((home() + "/ACCSD15.DAT").c_str(), 0755), 0);
  Pty pty(opts({"KCSUB1.EXE", kSub1}));
  ASSERT_TRUE(pty.wait_row(4, "Use Kvloder.exe to run this program.")) << pty.dump();
  EXPECT_TRUE(looks_like(pty, "error-2"));
  pty.send_esc();
  EXPECT_EQ(pty.wait_exit(), 0);
  EXPECT_TRUE(pty.termios_canonical() && pty.termios_echo()) << "terminal given back";
}

TEST_F(Home, MissingProgramShowsKindThreeAndTheMenuStays) {
  const Menu& m = kMenus[1];
  set_items({{'B', 2, "Gone", "/nonexistent/prog arg"}, {'B', 3, "Lead", " /bin/true"}});
  Pty pty(opts({m.program, m.code}));
  ASSERT_TRUE(pty.wait_for([&] { return menu_shown(pty, m); }));
  for (int line : {2, 3}) {
    const std::string before = "kcsub1-missing-line" + std::to_string(line);
    pty.send(keys::Down);
    ASSERT_TRUE(pty.wait_for([&] { return pty.cell(8 + line, 25).attr == 0x0B; }));
    EXPECT_TRUE(looks_like(pty, before));
    pty.send(keys::Enter);
    ASSERT_TRUE(pty.wait_row(6, "Accessor System File !! ERROR !!")) << pty.dump();
    if (line == 2) {
      EXPECT_TRUE(looks_like(pty, "error-3"));
    }
    pty.send(keys::Enter);
    pty.send_esc();
    ASSERT_TRUE(pty.wait_for([&] { return !pty.row_contains(6, "ERROR"); })) << pty.dump();
    EXPECT_TRUE(looks_like(pty, before));
  }
  EXPECT_EQ(launch_request(), "");
  EXPECT_FALSE(pty.exited());
}

TEST_F(Home, MouseClickMovesTheBarAndAClickOnTheBarLaunches) {
  const Menu& m = kMenus[0];
  Pty pty(opts({m.program, m.code}, true));
  ASSERT_TRUE(pty.wait_for([&] { return menu_shown(pty, m); }));
  // Outside the lines or the columns: nothing.
  for (auto [row, col] : {std::pair{8, 30}, {18, 30}, {12, 15}, {12, 62}, {20, 66}, {9, 14}, {9, 62}}) {
    pty.click(row, col);
    pty.send(keys::Down);
    ASSERT_TRUE(pty.wait_for([&] { return pty.cell(10, 25).attr == 0x0B; })) << row << "," << col;
    pty.send(keys::Up);
    ASSERT_TRUE(pty.wait_for([&] { return pty.cell(9, 25).attr == 0x0B; }));
    // The key moves hid the pointer and showed it again where it was: the
    // field's white on red, inverted.
    EXPECT_EQ(pty.cell(row, col).attr, 0x74) << "pointer at " << row << "," << col;
  }
  EXPECT_EQ(launch_request(), "");
  // Row 12, column 16: the bar moves down to line 4, nothing is launched.
  pty.click(12, 16);
  ASSERT_TRUE(pty.wait_for([&] { return pty.cell(12, 25).attr == 0x0B; })) << pty.dump();
  // Lines 1 to 3 back in the item colour; the pointer where it clicked.
  EXPECT_TRUE(looks_like(pty, "main-menu-click-line4"));
  EXPECT_EQ(launch_request(), "");
  // A click on the bar's own line launches it.
  pty.click(12, 61);
  EXPECT_EQ(pty.wait_exit(), 0);
  EXPECT_EQ(launch_request(), home() + "/mark A4" + kMain);
  EXPECT_EQ(kvtest::read_file(home() + "/ACCSLNCH.DAT").size(), 200u);
}

// KORVANE_POINTER=used: no pointer over item 4 until the mouse is used;
// from its first report on the pointer shows where the mouse is.  Unset,
// it shows mid-screen from the start.
TEST_F(Home, ThePointerShowsOnceTheMouseIsUsedWhereTheSettingSaysSo) {
  const Menu& m = kMenus[0];
  for (const bool set : {true, false}) {
    SCOPED_TRACE(set);
    Options o = opts({m.program, m.code}, true);
    if (set) o.env["KORVANE_POINTER"] = "used";
    Pty pty(o);
    ASSERT_TRUE(pty.wait_for([&] { return menu_shown(pty, m) && clock_up(pty, m); })) << pty.dump();
    if (!set) {
      ASSERT_TRUE(pty.wait_for([&] { return pty.cell(12, 40).attr == 0x74; })) << pty.dump();
      continue;
    }
    EXPECT_TRUE(looks_like(pty, "main-menu"));  // no pointer anywhere
    pty.mouse_move(13, 30);
    ASSERT_TRUE(pty.wait_for([&] { return pty.cell(13, 30).attr == 0x74; })) << pty.dump();
    EXPECT_EQ(pty.cell(12, 40).attr, 0x4F);  // the field as it is
    // Hidden and shown again around a bar move, it stays.
    pty.send(keys::Down);
    ASSERT_TRUE(pty.wait_for([&] { return pty.cell(10, 25).attr == 0x0B && pty.cell(13, 30).attr == 0x74; }))
        << pty.dump();
  }
}

TEST_F(Home, EachLineWritesItsRequestAndTheMenuEnds) {
  struct Case { int menu; int line; std::string request; } cases[] = {
      {0, 8, "KVACC-S1KVACC-M1"},           {0, 9, "KV-QUIT-SYSTEM-0KVACC-M1"},
      {1, 8, "KVACC-S2KVACC-S1"},           {1, 9, "KV-RETURN-SUB1-000KVACC-S1"},
      {2, 8, "KVACC-S3KVACC-S2"},           {2, 9, "KV-RETURN-SUB2-000KVACC-S2"},
      {3, 8, "KVACC-S2KVACC-S3"},           {3, 9, "KV-RETURN-SUB3-000KVACC-S3"},
      {3, 7, home() + "/mark D7KVACC-S3"},  {2, 1, home() + "/mark C1KVACC-S2"},
  };
  for (const auto& c : cases) {
    const Menu& m = kMenus[c.menu];
    kvtest::write_file(home() + "/ACCSLNCH.DAT", std::string(200, '\0'));
    Pty pty(opts({m.program, m.code}));
    ASSERT_TRUE(pty.wait_for([&] { return menu_shown(pty, m); }));
    // Up from line 1 reaches line 9 first.
    for (int i = c.line; i <= 9 && c.line > 1; ++i) pty.send(keys::Up);
    ASSERT_TRUE(pty.wait_for([&] { return pty.cell(8 + c.line, 25).attr == 0x0B; }));
    pty.send(keys::Enter);
    EXPECT_EQ(pty.wait_exit(), 0) << c.request;
    EXPECT_FALSE(pty.alt_screen()) << "the starter's screen comes back";
    EXPECT_EQ(launch_request(), c.request);
    EXPECT_EQ(kvtest::read_file(home() + "/ACCSLNCH.DAT").size(), 200u);
  }
}

TEST_F(Home, SubMenuKeysAndHelp) {
  struct Case { const Menu& m; const char* menu; const char* help; } cases[] = {
      {kMenus[1], "kcsub1-line2", "help-sub"}, {kMenus[0], "main-menu", "help-main"}};
  for (const Case& c : cases) {
    const Menu& m = c.m;
    Pty pty(opts({m.program, m.code}));
    ASSERT_TRUE(pty.wait_for([&] { return menu_shown(pty, m) && clock_up(pty, m); }));
    if (!m.clock) {
      // Ctrl-E and F4 change nothing in a sub-menu.
      pty.send(keys::CtrlE);
      pty.send(keys::F4);
      pty.send(keys::Down);
      ASSERT_TRUE(pty.wait_for([&] { return pty.cell(10, 25).attr == 0x0B; }));
    }
    EXPECT_TRUE(looks_like(pty, c.menu));
    // F1: the menu's help over the menu (where the clock runs, the window
    // leaves two of its columns to be seen); only Esc closes it and the
    // menu comes back.
    pty.send(keys::F1);
    ASSERT_TRUE(pty.wait_row(5, "KORVANE ACCESSOR SYSTEM HELP INFORMATION")) << pty.dump();
    EXPECT_TRUE(looks_like(pty, c.help, 2));
    pty.send(keys::Enter);
    pty.send(" ");
    pty.send_esc();
    ASSERT_TRUE(pty.wait_for([&] { return !pty.row_contains(5, "HELP"); })) << pty.dump();
    ASSERT_TRUE(pty.wait_for([&] { return clock_up(pty, m); }));
    EXPECT_TRUE(looks_like(pty, c.menu));
    EXPECT_FALSE(pty.exited());
  }
}

// KORVANE_ROWS=24 on 80 x 24: one row without text is left out (a shade
// row under the clock line); the menu, its help and the editor show
// whole, and a click on each line's row moves the bar to that line.
TEST_F(Home, On24RowsARowWithoutTextIsLeftOut) {
  const Menu& m = kMenus[0];
  Options o = opts({m.program, m.code}, true);
  o.rows = 24;
  o.env["KORVANE_ROWS"] = "24";
  Pty pty(o);
  ASSERT_TRUE(pty.wait_for([&] { return menu_shown(pty, m) && clock_up(pty, m); })) << pty.dump();
  EXPECT_TRUE(looks_like(pty, "rows24-main-menu"));
  for (int line = 9; line >= 1; --line) {
    const int row = 8 + line;
    pty.click(row, 30);
    ASSERT_TRUE(pty.wait_for([&] { return pty.cell(row, 25).attr == 0x0B; })) << line << "\n" << pty.dump();
  }
  EXPECT_EQ(launch_request(), "");
  pty.send(keys::F1);
  ASSERT_TRUE(pty.wait_row(5, "KORVANE ACCESSOR SYSTEM HELP INFORMATION")) << pty.dump();
  EXPECT_TRUE(looks_like(pty, "rows24-help-main", 2));
  pty.send_esc();
  ASSERT_TRUE(pty.wait_for([&] { return !pty.row_contains(5, "HELP") && clock_up(pty, m); })) << pty.dump();
  pty.send(keys::CtrlE);
  ASSERT_TRUE(pty.wait_for([&] { return pty.cursor_visible() && pty.screen_contains("Listing"); })) << pty.dump();
  EXPECT_TRUE(looks_like(pty, "rows24-editor-cycle-1"));
  EXPECT_FALSE(pty.exited());
}

// KORVANE_HELP_KEY=?: `?` opens the menu's help as F1 does; without the
// setting it is a key like any other.
TEST_F(Home, QuestionMarkOpensTheHelpWhereTheSettingSaysSo) {
  for (const bool set : {true, false}) {
    SCOPED_TRACE(set);
    const Menu& m = kMenus[1];
    Options o = opts({m.program, m.code});
    if (set) o.env["KORVANE_HELP_KEY"] = "?";
    Pty pty(o);
    ASSERT_TRUE(pty.wait_for([&] { return menu_shown(pty, m); })) << pty.dump();
    pty.send(keys::Down);
    ASSERT_TRUE(pty.wait_for([&] { return pty.cell(10, 25).attr == 0x0B; })) << pty.dump();
    pty.send("?");
    if (set) {
      ASSERT_TRUE(pty.wait_row(5, "KORVANE ACCESSOR SYSTEM HELP INFORMATION")) << pty.dump();
      EXPECT_TRUE(looks_like(pty, "help-sub"));
      pty.send_esc();
      ASSERT_TRUE(pty.wait_for([&] { return !pty.row_contains(5, "HELP"); })) << pty.dump();
    } else {
      pty.send(keys::Down);
      ASSERT_TRUE(pty.wait_for([&] { return pty.cell(11, 25).attr == 0x0B; })) << pty.dump();
      EXPECT_FALSE(pty.row_contains(5, "HELP"));
    }
    EXPECT_FALSE(pty.exited());
  }
}

TEST_F(Home, UnwritableLaunchFileShowsKindOneAndEnds) {
  // A directory in the launch file's place cannot be created as a file.
  std::remove((home() + "/ACCSLNCH.DAT").c_str());
  ASSERT_EQ(::mkdir((home() + "/ACCSLNCH.DAT").c_str(), 0755), 0);
  const Menu& m = kMenus[3];
  Pty pty(opts({m.program, m.code}));
  ASSERT_TRUE(pty.wait_for([&] { return menu_shown(pty, m); }));
  pty.send(keys::Enter);
  ASSERT_TRUE(pty.wait_row(3, "Check the Korvane Files and Directory, and ensure they are correct."))
      << pty.dump();
  EXPECT_TRUE(looks_like(pty, "error-1"));
  pty.send_esc();
  EXPECT_EQ(pty.wait_exit(), 0);
}

// The menu's options with its error stream going to the file `err`.
Options logged(Options o, const std::string& err) {
  std::string cmd = "exec 2>'" + err + "'";
  for (const auto& a : o.argv) cmd += " '" + a + "'";
  o.argv = {"/bin/sh", "-c", cmd};
  return o;
}

// Mended: a menu wrote its request through a link planted as the launch
// file, and hung on a FIFO there or as the item file.  Now the launch file
// gives error kind 1 and the item file error kind 2, each with a line on
// the error stream, at once; nothing is written through the link.
TEST_F(Home, HandOffFilesThatAreNoFilesShowTheirErrorAndALine) {
  struct Case {
    const char* what;
    const char* file;
    bool fifo;          // else a link to `victim`
    int error_row;      // row and text of the error screen
    const char* error_text;
    const char* line;
  };
  const char* kKindOne = "Check the Korvane Files and Directory, and ensure they are correct.";
  const char* kKindTwo = "Use Kvloder.exe to run this program. Read the Korvane.doc file.";
  const Case cases[] = {
      {"launch file as a link", "ACCSLNCH.DAT", false, 3, kKindOne, "ACCSLNCH.DAT: is a symbolic link"},
      {"launch file as a FIFO", "ACCSLNCH.DAT", true, 3, kKindOne, "ACCSLNCH.DAT: not a regular file"},
      {"item file as a FIFO", "ACCSD15.DAT", true, 4, kKindTwo, "ACCSD15.DAT: not a regular file"},
  };
  const Menu& m = kMenus[3];
  const std::string victim = home() + "/victim", err = home() + "/err.log";
  for (const Case& c : cases) {
    kvtest::write_file(victim, "victim's own");
    std::remove(err.c_str());
    const std::string file = home() + "/" + c.file;
    const std::string kept = home() + "/kept";
    std::rename(file.c_str(), kept.c_str());
    ASSERT_EQ(c.fifo ? ::mkfifo(file.c_str(), 0600) : ::symlink(victim.c_str(), file.c_str()), 0) << c.what;
    Pty pty(logged(opts({m.program, m.code}), err));
    if (std::string(c.file) == "ACCSLNCH.DAT") {
      ASSERT_TRUE(pty.wait_for([&] { return menu_shown(pty, m); })) << c.what << "\n" << pty.dump();
      pty.send(keys::Enter);
    }
    ASSERT_TRUE(pty.wait_row(c.error_row, c.error_text)) << c.what << "\n" << pty.dump();
    ASSERT_TRUE(pty.wait_for([&] { return kvtest::read_file(err) == std::string(c.line) + "\n"; }))
        << c.what << ": [" << kvtest::read_file(err) << "]";
    EXPECT_FALSE(pty.exited()) << c.what;  // the screen waits for Esc
    pty.send_esc();
    EXPECT_EQ(pty.wait_exit(), 0) << c.what;
    EXPECT_EQ(kvtest::read_file(victim), "victim's own") << c.what;
    std::remove(file.c_str());
    std::rename(kept.c_str(), file.c_str());
  }
}

// The item file may be a link on purpose: it is read through it.
TEST_F(Home, AnItemFileKeptElsewhereIsReadThroughItsLink) {
  const Menu& m = kMenus[0];
  ASSERT_EQ(::mkdir((home() + "/elsewhere").c_str(), 0755), 0);
  ASSERT_EQ(std::rename((home() + "/ACCSD15.DAT").c_str(), (home() + "/elsewhere/menus").c_str()), 0);
  ASSERT_EQ(::symlink("elsewhere/menus", (home() + "/ACCSD15.DAT").c_str()), 0);
  Pty pty(opts({m.program, m.code}));
  ASSERT_TRUE(pty.wait_for([&] { return menu_shown(pty, m); })) << pty.dump();
  ASSERT_TRUE(pty.wait_for([&] { return pty.screen_contains("A1 name") && pty.screen_contains("A7 name"); }))
      << pty.dump();
}

// Through the loader: a program runs and its menu comes back; every EXIT
// line leads where it says; the last one ends the system.
class Loader : public Home {
 protected:
  Options loader_opts() const { return opts({"KVLODER", "."}); }
  // Goes to line `line` from line 1 and presses Enter.
  static void choose(Pty& pty, int line) {
    for (int i = 1; i < line; ++i) pty.send(keys::Down);
    ASSERT_TRUE(pty.wait_for([&] { return pty.cell(8 + line, 25).attr == 0x0B; }))
        << "bar on line " << line << "\n" << pty.dump();
    pty.send(keys::Enter);
  }
  static bool shown(Pty& pty, const Menu& m) {
    return pty.wait_for([&] { return menu_shown(pty, m); });
  }
};

// KORVANE_QUIT_KEY=F10: F10 asks in a message window; N and Esc go back
// to the menu as it was, Y quits as the last EXIT line does, from a
// sub-menu too.  Unset, F10 does nothing.
TEST_F(Loader, F10AsksWhetherToQuitWhereTheSettingSaysSo) {
  constexpr std::string_view kF10 = "\x1b[21~";
  {
    Pty pty(loader_opts());
    ASSERT_TRUE(shown(pty, kMenus[0])) << pty.dump();
    pty.send(kF10);
    pty.send(keys::Down);
    ASSERT_TRUE(pty.wait_for([&] { return pty.cell(10, 25).attr == 0x0B; })) << pty.dump();
    EXPECT_FALSE(pty.screen_contains("Quit Korvane?"));
  }
  Options o = loader_opts();
  o.env["KORVANE_QUIT_KEY"] = "F10";
  Pty pty(o);
  ASSERT_TRUE(shown(pty, kMenus[0])) << pty.dump();
  for (const std::string_view no : {"n", "N", "\x1b"}) {
    SCOPED_TRACE(no);
    pty.send(kF10);
    ASSERT_TRUE(pty.wait_row(6, "Quit Korvane? (Y/N)")) << pty.dump();
    if (no == "n") {
      EXPECT_TRUE(looks_like(pty, "quit-question"));
    }
    pty.send(no);
    ASSERT_TRUE(pty.wait_for([&] { return !pty.row_contains(6, "Quit"); })) << pty.dump();
    EXPECT_TRUE(looks_like(pty, "main-menu"));
  }
  choose(pty, 8);
  ASSERT_TRUE(shown(pty, kMenus[1])) << pty.dump();
  pty.send(kF10);
  ASSERT_TRUE(pty.wait_row(6, "Quit Korvane? (Y/N)")) << pty.dump();
  pty.send("y");
  EXPECT_EQ(pty.wait_exit(), 0) << pty.dump();
  EXPECT_EQ(launch_request(), std::string("KV-QUIT-SYSTEM-0") + kSub1);
  EXPECT_FALSE(pty.alt_screen());
}

// The children of a process, as the kernel lists them.
std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> out;
  const std::string p = std::to_string(pid);
  std::istringstream in(kvtest::read_file("/proc/" + p + "/task/" + p + "/children"));
  for (long c; in >> c;) out.push_back(static_cast<pid_t>(c));
  return out;
}

bool running(pid_t pid) {
  const std::string stat = kvtest::read_file("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// Mended: a menu whose loader was killed outright (started from a shell,
// which goes on) gives the terminal back and ends; it stayed raw, on the
// alternate screen, and took keys.
TEST_F(Loader, AMenuEndsAndGivesTheTerminalBackWhenItsLoaderIsKilled) {
  Options o = loader_opts();
  // The shell reads a line once the test has seen the menu end: a shell
  // with job control would take the terminal back itself.
  o.argv = {"/bin/sh", "-c",
            "./KVLODER .; while [ ! -e menu-gone ]; do sleep 0.05; done; read line; echo \"got $line\"; exec sleep 60"};
  Pty pty(o);
  ASSERT_TRUE(shown(pty, kMenus[0])) << pty.dump();
  const std::vector<pid_t> shell_children = children_of(pty.pid());
  ASSERT_EQ(shell_children.size(), 1u);
  const pid_t loader = shell_children[0];
  const std::vector<pid_t> loader_children = children_of(loader);
  ASSERT_EQ(loader_children.size(), 1u);
  const pid_t menu = loader_children[0];
  ASSERT_EQ(::kill(loader, SIGKILL), 0);
  ASSERT_TRUE(pty.wait_for([&] { return !running(menu); })) << pty.dump();
  EXPECT_FALSE(pty.alt_screen());
  EXPECT_TRUE(pty.cursor_visible());
  EXPECT_TRUE(pty.termios_canonical());
  EXPECT_TRUE(pty.termios_echo());
  EXPECT_EQ(kvtest::read_file(home() + "/ACCSLNCH.DAT").find_first_not_of('\0'), std::string::npos);
  // The keys go to the shell's line: the terminal's foreground is the
  // session's again.
  kvtest::write_file(home() + "/menu-gone", "");
  pty.send("after\r");
  EXPECT_TRUE(pty.wait_text("got after")) << pty.dump();
}

TEST_F(Loader, EnterRunsTheProgramAndTheMenuComesBack) {
  Pty pty(loader_opts());
  ASSERT_TRUE(shown(pty, kMenus[0])) << pty.dump();
  choose(pty, 3);
  ASSERT_TRUE(pty.wait_for([&] { return kvtest::read_file(home() + "/ran.txt") == "A3\n"; }))
      << pty.dump();
  // The menu comes back with its bar on line 1 again.
  ASSERT_TRUE(shown(pty, kMenus[0])) << pty.dump();
  EXPECT_FALSE(pty.exited());
}

// The terminfo entry is read once a session: by the loader, whose menus
// take it with the screen image; a menu started alone reads its own.
TEST_F(Loader, TheMenusTakeTheTerminfoEntryTheLoaderRead) {
  const std::string handed = "note terminfo: the entry as the program that started this one read it";
  const auto notes_of = [&](const std::string& file, const std::string& program) {
    int n = 0;
    for (const std::string& line : kvtest::lines_of(kvtest::read_file(file)))
      if (line.find(" " + program + "[") != std::string::npos && line.find(handed) != std::string::npos) ++n;
    return n;
  };
  Options o = loader_opts();
  const std::string file = home() + "/trace";
  o.env["KORVANE_TRACE"] = file;
  {
    Pty pty(o);
    ASSERT_TRUE(shown(pty, kMenus[0])) << pty.dump();
    EXPECT_EQ(notes_of(file, "KORVAN1.EXE"), 1);
    EXPECT_EQ(notes_of(file, "KVLODER"), 0);
  }
  const std::string alone = home() + "/trace-alone";
  Options m = opts({kMenus[0].program, kMenus[0].code});
  m.env["KORVANE_TRACE"] = alone;
  Pty pty(m);
  ASSERT_TRUE(shown(pty, kMenus[0])) << pty.dump();
  EXPECT_EQ(notes_of(alone, "KORVAN1.EXE"), 0);
  EXPECT_NE(kvtest::read_file(alone).find("KORVAN1.EXE["), std::string::npos);
}

// The trace tells the hand-offs of a launch: the loader vouches for the
// screen it hands to the menu, which trusts it; the menu vouches for what
// it leaves, which the loader trusts; around KVLHWS.COM and the user's
// program nobody vouches to the loader but itself: its own ticket stands
// after KVLHWS.COM, which writes nothing, and not after the program,
// which writes (a file), so the screen is drawn whole only then.
TEST_F(Loader, TheTraceTellsEachHandOff) {
  Options o = loader_opts();
  const std::string file = home() + "/trace";
  o.env["KORVANE_TRACE"] = file;
  Pty pty(o);
  ASSERT_TRUE(shown(pty, kMenus[0])) << pty.dump();
  choose(pty, 3);
  ASSERT_TRUE(pty.wait_for([&] { return kvtest::read_file(home() + "/ran.txt") == "A3\n"; })) << pty.dump();
  ASSERT_TRUE(shown(pty, kMenus[0])) << pty.dump();
  // The notes of the hand-offs, program by program, in order.
  std::vector<std::string> notes;
  for (const std::string& line : kvtest::lines_of(kvtest::read_file(file))) {
    const std::size_t at = line.find("] note hand-off: ");
    if (at == std::string::npos || line.find("distrusted") != std::string::npos) continue;
    const std::size_t name = 27;
    std::string text = line.substr(name, line.find('[') - name) + ": " + line.substr(at + 17);
    // Tickets as letters of their own: their numbers are the programs' business.
    for (std::size_t t = text.find("ticket "); t != std::string::npos; t = text.find("ticket ", t + 1)) {
      const std::size_t end = text.find(' ', t + 7);
      text.replace(t + 7, end - t - 7, "N");
    }
    notes.push_back(text);
  }
  const std::vector<std::string> want = {
      "KVLODER: the next program does not get the image",  // KVLHWS.COM
      "KVLODER: ticket N vouches for the screen at 25x80",
      "KVLODER: ticket N (our own) trusted, nothing written since, at 25x80",
      "KVLODER: the next program gets the image",  // the main menu
      "KVLODER: ticket N vouches for the screen at 25x80",
      "KORVAN1.EXE: the image of the program that started this one, fd",
      "KORVAN1.EXE: ticket N trusted at 25x80",
      "KORVAN1.EXE: ticket N vouches for the screen at 25x80",
      "KVLODER: ticket N trusted at 25x80",
      "KVLODER: the next program does not get the image",  // KVLHWS.COM
      "KVLODER: ticket N vouches for the screen at 25x80",
      "KVLODER: ticket N (our own) trusted, nothing written since, at 25x80",
      "KVLODER: the next program does not get the image",  // the program
      "KVLODER: ticket N vouches for the screen at 25x80",
      "KVLODER: ticket N (our own) not trusted at 25x80",
  };
  ASSERT_GE(notes.size(), want.size()) << testing::PrintToString(notes);
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ(notes[i].substr(0, want[i].size()), want[i]) << i << ": " << testing::PrintToString(notes);
}

// The menus and the loader hand the screen to each other as it is: in a
// launch the screen is drawn whole only after a program that is not ours
// and wrote (the user's program; not KVLHWS.COM, which writes nothing),
// never for a menu's start or end.
TEST_F(Loader, ALaunchRepaintsTheScreenOnlyAfterAProgramThatWrote) {
  // On a terminal whose erases do not take the colours every clear is a
  // repaint.  Where they do, a screen that differs in most cells may be
  // drawn after a clear too, which is shorter, and runs of one character
  // go out repeated: the same launch writes far fewer bytes there.
  std::size_t bytes[2] = {};
  for (const bool bce : {false, true}) {
    SCOPED_TRACE(bce ? "xterm-256color" : "tmux-256color");
    Options o = loader_opts();
    o.env["TERM"] = bce ? "xterm-256color" : "tmux-256color";
    Pty pty(o);
    ASSERT_TRUE(shown(pty, kMenus[0])) << pty.dump();
    for (int launch = 0; launch < 2; ++launch) {
      for (int i = 1; i < 3; ++i) pty.send(keys::Down);
      ASSERT_TRUE(pty.wait_for([&] { return pty.cell(11, 25).attr == 0x0B; })) << pty.dump();
      const std::size_t from = pty.output().size();
      pty.send(keys::Enter);
      // Back with the bar on line 1: the new menu's first screen is out.
      ASSERT_TRUE(pty.wait_for([&] { return menu_shown(pty, kMenus[0], 9); })) << pty.dump();
      const std::string round_trip = pty.output().substr(from);
      int clears = 0;
      for (std::size_t at = round_trip.find("\x1b[2J"); at != std::string::npos; at = round_trip.find("\x1b[2J", at + 1))
        ++clears;
      if (!bce) {
        EXPECT_EQ(clears, 1) << launch;
      }
      bytes[bce] = round_trip.size();
      EXPECT_TRUE(looks_like(pty, "main-menu")) << launch;
    }
  }
  EXPECT_LT(bytes[1] * 3, bytes[0] * 2) << bytes[1] << " bytes, without colour erases " << bytes[0];
}

TEST_F(Loader, ExitLinesLeadWhereTheySayAndTheLastEndsTheSystem) {
  Pty pty(loader_opts());
  ASSERT_TRUE(shown(pty, kMenus[0])) << pty.dump();
  struct Step { int line; int to; const char* request; } steps[] = {
      {8, 1, "KVACC-S1KVACC-M1"},          {8, 2, "KVACC-S2KVACC-S1"},
      {8, 3, "KVACC-S3KVACC-S2"},          {8, 2, "KVACC-S2KVACC-S3"},   // sub 3's first EXIT: sub 2
      {8, 3, "KVACC-S3KVACC-S2"},          {9, 0, "KV-RETURN-SUB3-000KVACC-S3"},
      {8, 1, "KVACC-S1KVACC-M1"},          {9, 0, "KV-RETURN-SUB1-000KVACC-S1"},
      {8, 1, "KVACC-S1KVACC-M1"},          {8, 2, "KVACC-S2KVACC-S1"},
      {9, 0, "KV-RETURN-SUB2-000KVACC-S2"},
  };
  for (const Step& s : steps) {
    choose(pty, s.line);
    ASSERT_TRUE(shown(pty, kMenus[s.to])) << s.request << "\n" << pty.dump();
  }
  // Back in a sub-menu, its items run and the same sub-menu comes back.
  choose(pty, 8);
  ASSERT_TRUE(shown(pty, kMenus[1]));
  choose(pty, 5);
  ASSERT_TRUE(pty.wait_for([&] { return kvtest::read_file(home() + "/ran.txt") == "B5\n"; }));
  ASSERT_TRUE(shown(pty, kMenus[1])) << pty.dump();
  choose(pty, 9);
  ASSERT_TRUE(shown(pty, kMenus[0]));
  choose(pty, 9);
  EXPECT_EQ(pty.wait_exit(), 0) << pty.dump();
  EXPECT_EQ(launch_request(), std::string("KV-QUIT-SYSTEM-0") + kMain);
  EXPECT_FALSE(pty.alt_screen());
}

// The settings korvane switches on, each on and off on the test menus.
// Unset or off, a menu is what the golden screens show.

// A value of a setting for a case; null leaves it unset.
void set_env(Options& o, const char* name, const char* value) {
  if (value) o.env[name] = value;
}

// The values each setting is tried with: unset and "0" are off.
struct OnOff {
  const char* value;
  bool on;
};
constexpr OnOff kOnOff[] = {{nullptr, false}, {"0", false}, {"1", true}};

class Settings : public Home {
 protected:
  // The main menu alone with `setting` at `c`'s value, once it is up.
  std::unique_ptr<Pty> main_menu_with(const char* setting, const OnOff& c) {
    Options o = opts({kMenus[0].program, kMenus[0].code});
    set_env(o, setting, c.value);
    auto pty = std::make_unique<Pty>(o);
    EXPECT_TRUE(pty->wait_for([&] { return menu_shown(*pty, kMenus[0]) && clock_up(*pty, kMenus[0]); }))
        << pty->dump();
    return pty;
  }
};

TEST_F(Settings, DigitKeysUnderKorvaneDigits) {
  for (const OnOff& c : kOnOff) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    const std::unique_ptr<Pty> menu_pty = main_menu_with("KORVANE_DIGITS", c);
    Pty& pty = *menu_pty;
    pty.send("3");
    pty.send(keys::Down);
    const int row = c.on ? 12 : 10;  // line 3 and one down, or line 1 and one down
    ASSERT_TRUE(pty.wait_for([&] { return pty.cell(row, 25).attr == 0x0B; })) << pty.dump();
    if (!c.on) {
      pty.send(keys::Up);
      ASSERT_TRUE(pty.wait_for([&] { return pty.cell(9, 25).attr == 0x0B; }));
      EXPECT_TRUE(looks_like(pty, "main-menu"));
      pty.send("4");
      pty.send("4");
      pty.send(keys::Enter);  // line 1, where the bar stayed
      EXPECT_EQ(pty.wait_exit(), 0);
      EXPECT_EQ(launch_request(), home() + "/mark A1" + kMain);
      continue;
    }
    // The bar's own digit starts its line; another digit only moves it.
    pty.send("8");
    ASSERT_TRUE(pty.wait_for([&] { return pty.cell(16, 25).attr == 0x0B; })) << pty.dump();
    EXPECT_NE(pty.cell(12, 25).attr, 0x0B);
    pty.send("7");
    ASSERT_TRUE(pty.wait_for([&] { return pty.cell(15, 25).attr == 0x0B; })) << pty.dump();
    EXPECT_FALSE(pty.exited());
    pty.send("7");
    EXPECT_EQ(pty.wait_exit(), 0);
    EXPECT_EQ(launch_request(), home() + "/mark A7" + kMain);
  }
}

// A terminal's reply that comes while the menu runs (another program's
// question answered late) is dropped whole: its digits are no keys.
TEST_F(Settings, DigitsInsideATerminalsReplyAreNoKeys) {
  const std::unique_ptr<Pty> menu_pty = main_menu_with("KORVANE_DIGITS", kOnOff[2]);
  Pty& pty = *menu_pty;
  pty.send("\x1bP+q544e\x1b\\" "\x1b]11;rgb:5555/4444/4444\x07" "\x1b[5;4;4e" "2");
  ASSERT_TRUE(pty.wait_for([&] { return pty.exited() || pty.cell(10, 25).attr == 0x0B; })) << pty.dump();
  ASSERT_FALSE(pty.exited()) << "a digit of the reply started a line: " << launch_request();
  for (const int row : {12, 13, 14}) EXPECT_NE(pty.cell(row, 25).attr, 0x0B) << row;
  pty.send("2");
  EXPECT_EQ(pty.wait_exit(), 0);
  EXPECT_EQ(launch_request(), home() + "/mark A2" + kMain);
}

// Esc and a digit typed quickly are two keys: the Esc closes the help,
// the digit moves the bar (they were taken as Alt and the digit, and
// dropped both).
TEST_F(Settings, EscThenADigitClosesTheHelpAndMovesTheBar) {
  const std::unique_ptr<Pty> menu_pty = main_menu_with("KORVANE_DIGITS", kOnOff[2]);
  Pty& pty = *menu_pty;
  pty.send(keys::F1);
  ASSERT_TRUE(pty.wait_row(5, "KORVANE ACCESSOR SYSTEM HELP INFORMATION")) << pty.dump();
  pty.send("\x1b" "3");
  ASSERT_TRUE(pty.wait_for([&] { return !pty.row_contains(5, "HELP") && pty.cell(11, 25).attr == 0x0B; }))
      << pty.dump();
  EXPECT_FALSE(pty.exited());
}

// Over ssh the bytes of an arrow may arrive apart: ESC, then 100 ms later
// the rest.  The arrow still moves the bar (with the timeout of a terminal
// at hand they were Esc, [ and B, which move nothing).
TEST_F(Home, AnArrowSplitOverSshStillMovesTheBar) {
  const Menu& m = kMenus[1];
  Options o = opts({m.program, m.code});
  o.env["SSH_CONNECTION"] = "10.0.0.2 51234 10.0.0.1 22";
  Pty pty(o);
  ASSERT_TRUE(pty.wait_for([&] { return menu_shown(pty, m); })) << pty.dump();
  pty.send("\x1b");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the link's delay, not a wait for the menu
  pty.send("[B");
  ASSERT_TRUE(pty.wait_for([&] { return pty.cell(10, 25).attr == 0x0B; })) << pty.dump();
  EXPECT_FALSE(pty.exited());
}

TEST_F(Settings, ALockedMenuHasNoEditorAndItsHelpSaysWhy) {
  for (const OnOff& c : kOnOff) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    const std::unique_ptr<Pty> menu_pty = main_menu_with("KORVANE_LOCKED", c);
    Pty& pty = *menu_pty;
    pty.send(keys::F1);
    ASSERT_TRUE(pty.wait_row(5, "KORVANE ACCESSOR SYSTEM HELP INFORMATION")) << pty.dump();
    EXPECT_TRUE(looks_like(pty, c.on ? "help-main-locked" : "help-main", 2));
    pty.send_esc();
    ASSERT_TRUE(pty.wait_for([&] { return !pty.row_contains(5, "HELP"); })) << pty.dump();
    pty.send(keys::CtrlE);
    if (c.on) {
      // Nothing opens: the next key is the menu's.
      pty.send(keys::Down);
      ASSERT_TRUE(pty.wait_for([&] { return pty.cell(10, 25).attr == 0x0B; })) << pty.dump();
      EXPECT_FALSE(pty.screen_contains("Edit Cycle"));
    } else {
      ASSERT_TRUE(pty.wait_text("(Edit Cycle #1)")) << pty.dump();
    }
  }
}

// A program that the shell finds, named as the shell would name it, is
// refused under the plain test and started under KORVANE_FIND=path; a
// refused launch has its line in the launch log and in the trace.
TEST_F(Home, ItemsFoundAsTheyRunUnderKorvaneFind) {
  const Menu& m = kMenus[0];
  const std::string bin = home() + "/bin";
  ASSERT_EQ(::mkdir(bin.c_str(), 0700), 0);
  kvtest::write_script(bin + "/tool", "exit 0");
  kvtest::write_file(bin + "/plain", "not a program\n");
  set_items({{'A', 1, "Along PATH", "tool one"},
             {'A', 2, "Tilde", "~/bin/tool two"},
             {'A', 3, "HOME", "$HOME/bin/tool three"},
             {'A', 4, "Built-in first", "cd /tmp && tool four"},
             {'A', 5, "Nowhere", "nosuch five"},
             {'A', 6, "Not a program", "~/bin/plain six"}});
  struct Line { int line; const char* path; bool found; const char* why; std::string tested; } lines[] = {
      {1, "tool one", true, "", ""},
      {2, "~/bin/tool two", true, "", ""},
      {3, "$HOME/bin/tool three", true, "", ""},
      {4, "cd /tmp && tool four", true, "", ""},
      {5, "nosuch five", false, "not found", "nosuch"},
      {6, "~/bin/plain six", false, "not executable", bin + "/plain"}};
  const std::string log = home() + "/state/launch.log";
  for (const char* value : {static_cast<const char*>(nullptr), "path"}) {
    SCOPED_TRACE(value ? value : "unset");
    const bool on = value != nullptr;
    for (const Line& l : lines) {
      SCOPED_TRACE(l.line);
      kvtest::write_file(home() + "/ACCSLNCH.DAT", std::string(200, '\0'));
      Options o = opts({m.program, m.code});
      set_env(o, "KORVANE_FIND", value);
      o.env["HOME"] = home();
      o.env["PATH"] = bin + ":/usr/bin:/bin";
      o.env["KORVANE_LOG"] = log;
      o.env["KORVANE_TRACE"] = home() + "/trace";
      Pty pty(o);
      ASSERT_TRUE(pty.wait_for([&] { return menu_shown(pty, m); })) << pty.dump();
      for (int i = 1; i < l.line; ++i) pty.send(keys::Down);
      ASSERT_TRUE(pty.wait_for([&] { return pty.cell(8 + l.line, 25).attr == 0x0B; })) << pty.dump();
      pty.send(keys::Enter);
      if (on && l.found) {
        EXPECT_EQ(pty.wait_exit(), 0) << pty.dump();
        EXPECT_EQ(launch_request(), std::string(l.path) + kMain);
        continue;
      }
      // The window of kind 3, its text as ever.
      ASSERT_TRUE(pty.wait_row(6, "Accessor System File !! ERROR !!")) << pty.dump();
      EXPECT_TRUE(pty.row_contains(8, "The Selected Item May Not Be Install in the Accessor. "));
      if (on) {
        EXPECT_NE(pty.output().find("Korvane: launch refused: " + l.tested + ": " + l.why), std::string::npos);
        EXPECT_NE(kvtest::read_file(home() + "/trace").find("note launch refused: " + l.tested + ": " + l.why),
                  std::string::npos);
      }
      pty.send_esc();
      ASSERT_TRUE(pty.wait_for([&] { return !pty.row_contains(6, "ERROR"); })) << pty.dump();
      EXPECT_EQ(launch_request(), "");
    }
    if (!on) {
      EXPECT_FALSE(std::ifstream(log).good()) << "the plain test writes no log";
      continue;
    }
    // One line for each refused launch: when, which menu, why, the file
    // looked for, the command.
    const std::string text = kvtest::read_file(log);
    std::vector<std::string> got;
    for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
      got.push_back(text.substr(text.find('\t', at), nl - text.find('\t', at)));
    EXPECT_EQ(got, (std::vector<std::string>{"\tKVACC-M1\trefused\tnot found\tnosuch\tnosuch five",
                                             "\tKVACC-M1\trefused\tnot executable\t" + bin + "/plain\t~/bin/plain six"}))
        << text;
  }
}

TEST_F(Loader, TheBarStaysOnTheLineThatRanUnderKorvaneKeepBar) {
  kvtest::write_script(home() + "/envrec", "cd \"$(dirname \"$0\")\" && env > env.txt");
  for (const OnOff& c : kOnOff) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    // Off, the test menus as the pictures have them.
    if (c.on) set_items({{'A', 2, "Environment", home() + "/envrec"}});
    Options o = loader_opts();
    set_env(o, "KORVANE_KEEP_BAR", c.value);
    Pty pty(o);
    ASSERT_TRUE(shown(pty, kMenus[0])) << pty.dump();
    ::unlink((home() + "/ran.txt").c_str());
    choose(pty, 3);
    ASSERT_TRUE(pty.wait_for([&] { return kvtest::read_file(home() + "/ran.txt") == "A3\n"; })) << pty.dump();
    ASSERT_TRUE(pty.wait_for([&] { return menu_shown(pty, kMenus[0], c.on ? 11 : 9); })) << pty.dump();
    if (!c.on) {
      EXPECT_TRUE(looks_like(pty, "main-menu"));
      continue;
    }
    // Enter runs the same line again; Up and Enter the one above it,
    // which sees nothing of what only the menus are handed.
    ::unlink((home() + "/ran.txt").c_str());
    pty.send(keys::Enter);
    ASSERT_TRUE(pty.wait_for([&] { return kvtest::read_file(home() + "/ran.txt") == "A3\n"; })) << pty.dump();
    ASSERT_TRUE(pty.wait_for([&] { return menu_shown(pty, kMenus[0], 11); })) << pty.dump();
    pty.send(keys::Up);
    ASSERT_TRUE(pty.wait_for([&] { return pty.cell(10, 25).attr == 0x0B; }));
    pty.send(keys::Enter);
    ASSERT_TRUE(pty.wait_for([&] { return kvtest::read_file(home() + "/env.txt").find("PWD=") != std::string::npos; }));
    EXPECT_EQ(kvtest::read_file(home() + "/env.txt").find("KV_BAR_COMMAND"), std::string::npos);
    ASSERT_TRUE(pty.wait_for([&] { return menu_shown(pty, kMenus[0], 10); })) << pty.dump();
    // An EXIT line leads to a menu on its line 1, and its own program
    // brings it back on that program's line.
    for (int i = 2; i < 8; ++i) pty.send(keys::Down);
    ASSERT_TRUE(pty.wait_for([&] { return pty.cell(16, 25).attr == 0x0B; }));
    pty.send(keys::Enter);
    ASSERT_TRUE(shown(pty, kMenus[1])) << pty.dump();
    EXPECT_TRUE(menu_shown(pty, kMenus[1], 9));
    choose(pty, 5);
    ASSERT_TRUE(pty.wait_for([&] { return kvtest::read_file(home() + "/ran.txt") == "B5\n"; }));
    ASSERT_TRUE(pty.wait_for([&] { return menu_shown(pty, kMenus[1], 13); })) << pty.dump();
  }
}

}  // namespace
