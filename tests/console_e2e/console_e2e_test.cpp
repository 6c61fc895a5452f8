// The console operations end to end: the exercise program in a
// pseudo-terminal, its screen read back through the harness.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/harness.h"

using namespace kvtest;
using namespace std::chrono_literals;

namespace {

const std::string kExercise = KV_EXERCISE;

Options exercise(std::vector<std::string> steps, int rows = 25, int cols = 80) {
  Options o;
  o.argv = {kExercise};
  for (auto& s : steps) o.argv.push_back(s);
  o.rows = rows;
  o.cols = cols;
  return o;
}

// The same steps started from a shell that printed a line of its own first.
Options from_shell(std::vector<std::string> steps) {
  Options o;
  o.argv = {"/bin/sh", "-c", "printf 'SHELL-LINE\\r\\n'; exec \"$0\" \"$@\"", kExercise};
  for (auto& s : steps) o.argv.push_back(s);
  return o;
}

int nonblank_rows(const Pty& pty) {
  int n = 0;
  for (int r = 0; r < pty.rows(); ++r)
    if (pty.row_text(r).find_first_not_of(' ') != std::string::npos) ++n;
  return n;
}

// A key for the exercise's last wait; it then ends with status 0.
void finish(Pty& pty) {
  pty.send("q");
  EXPECT_EQ(pty.wait_exit(), 0) << pty.dump();
}

// What a user must find after any end of the program.
void expect_terminal_restored(const Pty& pty) {
  EXPECT_FALSE(pty.alt_screen()) << pty.dump();
  EXPECT_TRUE(pty.termios_echo());
  EXPECT_TRUE(pty.termios_canonical());
  EXPECT_TRUE(pty.cursor_visible());
  EXPECT_EQ(pty.mouse_mode(), 0);
  EXPECT_TRUE(pty.screen_contains("SHELL-LINE")) << pty.dump();
}

}  // namespace

TEST(ConsoleE2E, CellsAndAttributesReadBackAsWritten) {
  Pty pty(exercise({
      "mode:3", "color:7:0", "clear",
      "puts:0:0:0x1E:Yellow on blue",
      "puts:1:5:0x0F:white",
      "puts:2:0:0x8C:blinking light red",
      "puts:3:0:0x70:black on gray",
      "putc:4:0:0x4F:0x01,0x02,0x03,0x1E,0x1F,0x7F,0x80,0x82,0xB0,0xC9,0xCD,0xBB,0xDB,0xE0,0xFE",
      "putc:5:0:0x2A:0x00,0xFF,0x41",
      "putc:23:79:0x4F:0x5A",  // the last column
      "goto:10:20", "fill:0xC4:0x3B:5",
      "goto:24:76", "fill:0xB1:0x5D:10",  // a run clipped at the last cell
      "goto:6:2", "color:14:4", "print:at the cursor",
      "wait"}));
  ASSERT_TRUE(pty.wait_text("at the cursor")) << pty.dump();
  EXPECT_TRUE(pty.alt_screen());

  struct Want {
    int row, col;
    std::uint8_t ch, attr;
  } want[] = {
      {0, 0, 'Y', 0x1E},   {0, 13, 'e', 0x1E},  {0, 14, ' ', 0x07},
      {1, 4, ' ', 0x07},   {1, 5, 'w', 0x0F},   {1, 9, 'e', 0x0F},
      {2, 0, 'b', 0x8C},   {2, 17, 'd', 0x8C},  {3, 0, 'b', 0x70},
      {4, 0, 0x01, 0x4F},  {4, 1, 0x02, 0x4F},  {4, 2, 0x03, 0x4F},
      {4, 3, 0x1E, 0x4F},  {4, 4, 0x1F, 0x4F},  {4, 5, 0x7F, 0x4F},
      {4, 6, 0x80, 0x4F},  {4, 7, 0x82, 0x4F},  {4, 8, 0xB0, 0x4F},
      {4, 9, 0xC9, 0x4F},  {4, 10, 0xCD, 0x4F}, {4, 11, 0xBB, 0x4F},
      {4, 12, 0xDB, 0x4F}, {4, 13, 0xE0, 0x4F}, {4, 14, 0xFE, 0x4F},
      {5, 0, ' ', 0x2A},   {5, 1, ' ', 0x2A},   {5, 2, 'A', 0x2A},
      {10, 19, ' ', 0x07}, {10, 20, 0xC4, 0x3B}, {10, 24, 0xC4, 0x3B}, {10, 25, ' ', 0x07},
      {23, 79, 'Z', 0x4F},
      {24, 75, ' ', 0x07}, {24, 76, 0xB1, 0x5D}, {24, 78, 0xB1, 0x5D}, {24, 79, 0xB1, 0x5D},
      {6, 2, 'a', 0x4E},   {6, 14, 'r', 0x4E},
  };
  for (const auto& w : want) {
    SCOPED_TRACE(testing::Message() << "cell " << w.row << "," << w.col);
    EXPECT_EQ(pty.cell(w.row, w.col).ch, w.ch);
    EXPECT_EQ(pty.cell(w.row, w.col).attr, w.attr);
  }
  // The run write stopped at the last cell (which it overwrote) and moved
  // nothing: the top rows are where they were.
  EXPECT_EQ(pty.scroll_count(), 0);
  EXPECT_EQ(pty.text(0, 0, 14), "Yellow on blue");
  // cprintf leaves the cursor after its text; the normal cursor is an underline.
  EXPECT_EQ(pty.cursor_row(), 6);
  EXPECT_EQ(pty.cursor_col(), 15);
  EXPECT_TRUE(pty.cursor_visible());
  EXPECT_EQ(pty.cursor_shape(), 2);
  // No raw control byte reached the terminal as a glyph.
  EXPECT_EQ(pty.output().find_first_of(std::string("\x01\x02\x03\x1e\x1f\x7f\x00", 7)),
            std::string::npos);
  finish(pty);
}

// A frame's bytes without the synchronized-update brackets around it.
std::string without_sync(std::string s) {
  for (std::string_view mark : {"\x1b[?2026h", "\x1b[?2026l"}) {
    for (std::size_t at; (at = s.find(mark)) != std::string::npos;) s.erase(at, mark.size());
  }
  return s;
}

TEST(ConsoleE2E, OnlyChangedCellsAreWritten) {
  Options o = exercise({"mode:3", "color:7:0", "clear", "puts:0:0:0x07:READY", "wait",
                        "putc:10:10:0x4F:0x41", "wait",
                        "putc:10:10:0x4F:0x41", "puts:10:10:0x4F:A", "puts:12:0:0x07:Z", "wait"});
  // The sixteen colours' short codes: the sizes below count cells.
  o.env["KORVANE_COLORS"] = "terminal";
  Pty pty(o);
  ASSERT_TRUE(pty.wait_text("READY")) << pty.dump();
  std::size_t before = pty.output().size();
  pty.send("q");
  ASSERT_TRUE(pty.wait_for([&] { return pty.cell(10, 10).ch == 'A'; })) << pty.dump();
  std::string one = without_sync(pty.output().substr(before));
  EXPECT_LT(one.size(), 40u) << one;
  EXPECT_EQ(one.find("\x1b[2J"), std::string::npos);
  // The same cell written again is no change: only the new one goes out.
  before = pty.output().size();
  pty.send("q");
  ASSERT_TRUE(pty.wait_for([&] { return pty.cell(12, 0).ch == 'Z'; })) << pty.dump();
  std::string two = without_sync(pty.output().substr(before));
  EXPECT_EQ(two.find('A'), std::string::npos) << two;
  EXPECT_LT(two.size(), 40u) << two;
  finish(pty);
}

TEST(ConsoleE2E, CprintfWrapsAtColumn80AndScrollsBelowTheLastRow) {
  Pty pty(exercise({"mode:3", "color:7:0", "clear", "puts:0:0:0x07:TOPROW",
                    "puts:1:0:0x07:SECOND", "color:14:1", "goto:24:75", "print:ABCDEFGH",
                    "goto:3:78", "print:wxyz", "goto:5:0", "print:one\ntwo\rX", "wait"}));
  ASSERT_TRUE(pty.wait_text("FGH")) << pty.dump();
  ASSERT_TRUE(pty.wait_text("X  two")) << pty.dump();
  EXPECT_FALSE(pty.screen_contains("TOPROW")) << pty.dump();
  EXPECT_EQ(pty.text(0, 0, 6), "SECOND");
  EXPECT_EQ(pty.text(23, 75, 5), "ABCDE");
  EXPECT_EQ(pty.cell(23, 75).attr, 0x1E);
  EXPECT_EQ(pty.text(24, 0, 3), "FGH");
  EXPECT_EQ(pty.cell(24, 0).attr, 0x1E);
  // Wrapping at column 80 above the last row does not scroll.
  EXPECT_EQ(pty.text(3, 78, 2), "wx");
  EXPECT_EQ(pty.text(4, 0, 2), "yz");
  // "\n" goes down a row without a carriage return, "\r" to column 0.
  EXPECT_EQ(pty.text(5, 0, 3), "one");
  EXPECT_EQ(pty.text(6, 0, 7), "X  two ");
  EXPECT_EQ(pty.cursor_row(), 6);
  EXPECT_EQ(pty.cursor_col(), 1);
  finish(pty);
}

TEST(ConsoleE2E, KeysAreDecoded) {
  Pty pty(exercise({"mode:3", "clear", "puts:0:0:0x07:READY", "goto:1:0", "keys:18",
                    "puts:3:0:0x07:DONE", "wait"}));
  ASSERT_TRUE(pty.wait_text("READY")) << pty.dump();
  pty.send(keys::Up);
  pty.send(keys::Down);
  pty.send(keys::F1);
  pty.send(keys::F4);
  pty.send_esc();
  pty.send(keys::Enter);
  pty.send("\xc3\xa9");      // é, UTF-8
  pty.send(keys::CtrlE);
  pty.send("a");
  pty.send(keys::Left);
  pty.send(keys::Right);
  pty.send("\x1b[11~");      // F1, rxvt
  pty.send("\x1b[[D");       // F4, Linux console
  pty.send("\x1bOA");        // Up, application cursor keys
  pty.send("\x1b[1;5B");     // Ctrl-Down
  pty.send("\x1b[99~");      // unknown: swallowed whole
  pty.click(3, 3);           // mouse reports never reach the keys
  pty.send("\xe4\xb8\x80");  // no code page 437 glyph: dropped
  pty.send("Z");
  pty.send("\n");            // Enter as a line feed
  pty.send("\x7f");          // Backspace
  ASSERT_TRUE(pty.wait_text("DONE")) << pty.dump();
  std::string want =
      "[328][336][315][318][27][13][130][5][97][331][333][315][318][328][336][90][13][8]";
  EXPECT_EQ(pty.text(1, 0, 80) + pty.text(2, 0, 80), want + std::string(160 - want.size(), ' '))
      << pty.dump();
  finish(pty);
}

TEST(ConsoleE2E, KeyboardServiceGivesScanCodes) {
  Pty pty(exercise({"mode:3", "clear", "puts:0:0:0x07:READY", "goto:1:0", "bios:7",
                    "puts:3:0:0x07:DONE", "wait"}));
  ASSERT_TRUE(pty.wait_text("READY")) << pty.dump();
  pty.send_esc();
  pty.send(keys::Enter);
  pty.send(keys::F1);
  pty.send(keys::Left);
  pty.send("a");
  pty.send(keys::Backspace);
  pty.send(" ");
  ASSERT_TRUE(pty.wait_text("DONE")) << pty.dump();
  EXPECT_EQ(pty.text(1, 0, 49), "[01:1B][1C:0D][3B:00][4B:00][1E:61][0E:08][39:20]") << pty.dump();
  finish(pty);
}

TEST(ConsoleE2E, SavedScreenComesBackAsItWas) {
  Pty pty(exercise({"mode:3", "color:7:0", "clear", "puts:0:0:0x1E:FIRST SCREEN",
                    "putc:12:40:0xCF:0xC9,0xCD,0xBB", "putc:24:79:0x4F:0x21", "save",
                    "color:15:4", "clear", "puts:5:5:0x70:SECOND SCREEN", "wait", "restore",
                    "wait"}));
  ASSERT_TRUE(pty.wait_text("SECOND SCREEN")) << pty.dump();
  EXPECT_FALSE(pty.screen_contains("FIRST"));
  EXPECT_EQ(pty.cell(20, 20).attr, 0x4F);
  pty.send("q");
  ASSERT_TRUE(pty.wait_text("FIRST SCREEN")) << pty.dump();
  EXPECT_FALSE(pty.screen_contains("SECOND"));
  EXPECT_EQ(pty.cell(0, 0).attr, 0x1E);
  EXPECT_EQ(pty.text(12, 40, 3), "\xC9\xCD\xBB");
  EXPECT_EQ(pty.cell(12, 41).attr, 0xCF);
  EXPECT_EQ(pty.cell(24, 79).ch, '!');
  EXPECT_EQ(pty.cell(24, 79).attr, 0x4F);
  EXPECT_EQ(pty.cell(20, 20).attr, 0x07);
  EXPECT_EQ(pty.cell(20, 20).ch, ' ');
  finish(pty);
}

TEST(ConsoleE2E, TerminalRestoredAfterANormalEnd) {
  // A program that sets back the mode it found, as the menus do: the
  // user's own screen comes back as it was.
  Pty pty(from_shell({"mode:3", "cursor:0", "mouse:1", "clear", "puts:0:0:0x07:RUNNING",
                      "wait", "backmode"}));
  ASSERT_TRUE(pty.wait_text("RUNNING")) << pty.dump();
  EXPECT_TRUE(pty.alt_screen());
  EXPECT_FALSE(pty.termios_echo());
  EXPECT_FALSE(pty.termios_canonical());
  EXPECT_FALSE(pty.cursor_visible());
  EXPECT_NE(pty.mouse_mode(), 0);  // the mouse driver asked for reports
  EXPECT_FALSE(pty.screen_contains("SHELL-LINE"));
  finish(pty);
  expect_terminal_restored(pty);
  EXPECT_FALSE(pty.screen_contains("RUNNING")) << pty.dump();
  EXPECT_EQ(nonblank_rows(pty), 1) << pty.dump();
}

TEST(ConsoleE2E, ScreenLeftInModeThreeStaysReadableAfterTheEnd) {
  Pty pty(from_shell({"mode:3", "clear", "puts:0:0:0x4F:LAST WORDS", "puts:2:4:0x07:and more",
                      "wait"}));
  ASSERT_TRUE(pty.wait_text("LAST WORDS")) << pty.dump();
  finish(pty);
  expect_terminal_restored(pty);
  EXPECT_TRUE(pty.screen_contains("LAST WORDS")) << pty.dump();
  EXPECT_TRUE(pty.screen_contains("    and more")) << pty.dump();
  EXPECT_EQ(pty.scroll_count(), 0) << pty.dump();
}

TEST(ConsoleE2E, TerminalRestoredAfterASignal) {
  for (int sig : {SIGTERM, SIGINT, SIGQUIT, SIGHUP}) {
    SCOPED_TRACE(testing::Message() << "signal " << sig);
    Pty pty(from_shell({"mode:3", "cursor:0", "mouse:1", "clear", "puts:0:0:0x07:RUNNING",
                        "keys:0"}));
    ASSERT_TRUE(pty.wait_text("RUNNING")) << pty.dump();
    ASSERT_TRUE(pty.wait_for([&] { return !pty.termios_echo(); }));
    EXPECT_NE(pty.mouse_mode(), 0);
    ::kill(pty.pid(), sig);
    EXPECT_NE(pty.wait_exit(), -1);
    expect_terminal_restored(pty);
  }
}

TEST(ConsoleE2E, LinuxConsoleIsLeftOnItsOwnScreen) {
  // The Linux console has no alternate screen and no mouse reports: the
  // terminal must not be left on an alternate screen or asked for reports.
  Options o = from_shell({"mode:3", "mouse:1", "clear", "puts:0:0:0x1E:RUNNING", "wait",
                          "backmode"});
  o.env["TERM"] = "linux";
  Pty pty(o);
  ASSERT_TRUE(pty.wait_text("RUNNING")) << pty.dump();
  EXPECT_EQ(pty.cell(0, 0).attr, 0x1E);
  EXPECT_EQ(pty.mouse_mode(), 0);
  finish(pty);
  EXPECT_FALSE(pty.alt_screen()) << pty.dump();
  EXPECT_TRUE(pty.termios_echo());
  EXPECT_TRUE(pty.termios_canonical());
  EXPECT_TRUE(pty.cursor_visible());
}

TEST(ConsoleE2E, CtrlCIsAKey) {
  Pty pty(exercise({"mode:3", "clear", "puts:0:0:0x07:READY", "goto:1:0", "keys:2",
                    "puts:3:0:0x07:DONE", "wait"}));
  ASSERT_TRUE(pty.wait_text("READY")) << pty.dump();
  pty.send("\x03\x1c");  // Ctrl-C, Ctrl-backslash
  ASSERT_TRUE(pty.wait_text("DONE")) << pty.dump();
  EXPECT_EQ(pty.text(1, 0, 7), "[3][28]");
  finish(pty);
}

TEST(ConsoleE2E, HungUpTerminalEndsWithStatus129) {
  struct Case {
    const char* name;
    std::vector<std::string> steps;
  } cases[] = {
      {"key read", {"mode:3", "clear", "puts:0:0:0x07:RUNNING", "keys:0"}},
      {"polling loop", {"mode:3", "clear", "puts:0:0:0x07:RUNNING", "idle"}},
      {"keyboard service", {"mode:3", "clear", "puts:0:0:0x07:RUNNING", "bios:0"}},
      // The started program ends, then the one that started it.
      {"program started by another",
       {"mode:3", "clear", "child:puts:0:0:0x07:RUNNING keys:0", "keys:0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty(exercise(c.steps));
    ASSERT_TRUE(pty.wait_text("RUNNING")) << pty.dump();
    pty.hangup();
    EXPECT_EQ(pty.wait_exit(5s), 129);
  }
}

TEST(ConsoleE2E, KeysComeFromTheTerminalWhenStandardInputIsAPipe) {
  // The pipe's bytes are not keys and its end ends nothing: the keys are
  // the ones typed on the controlling terminal.
  for (const char* feed : {"printf 'zz\\r'", "sleep 60"}) {
    SCOPED_TRACE(feed);
    Options o;
    // The program itself the child, so that its end is seen at once.
    o.argv = {"/bin/bash", "-c", "exec \"$0\" \"$@\" < <(" + std::string(feed) + ")", kExercise, "mode:3", "clear",
              "puts:0:0:0x07:READY", "goto:1:0", "keys:3", "puts:3:0:0x07:GOT3", "wait"};
    Pty pty(o);
    ASSERT_TRUE(pty.wait_text("READY")) << pty.dump();
    pty.send("\x1b[Aab");
    ASSERT_TRUE(pty.wait_text("GOT3")) << pty.dump();
    EXPECT_EQ(pty.text(1, 0, 13), "[328][97][98]");
    pty.send("q");
    EXPECT_EQ(pty.wait_exit(), 0) << pty.dump();
    EXPECT_TRUE(pty.termios_echo());
    EXPECT_TRUE(pty.termios_canonical());
  }
}

TEST(ConsoleE2E, WithoutAControllingTerminalKeysComeFromThePipeAndItsEndEnds) {
  // Standard input is a pipe fed from the test through a file, and the
  // program has no controlling terminal: the pipe's bytes are the keys and
  // its end ends the program with status 129.
  TempDir dir;
  Options o;
  o.argv = {"/bin/sh", "-c",
            "{ printf '\\033[Aab'; while [ ! -e go ]; do sleep 0.02; done; } | setsid -w \"$0\" \"$@\"",
            kExercise, "mode:3", "clear", "goto:1:0", "keys:3", "puts:3:0:0x07:GOT3", "keys:0"};
  o.cwd = dir.path();
  Pty pty(o);
  ASSERT_TRUE(pty.wait_text("GOT3")) << pty.dump();
  EXPECT_EQ(pty.text(1, 0, 13), "[328][97][98]");
  write_file(dir.path() + "/go", "");
  EXPECT_EQ(pty.wait_exit(), 129);
}

TEST(ConsoleE2E, AProgramStartedByAnotherSeesItsScreen) {
  Pty pty(exercise({"mode:3", "color:7:0", "clear", "puts:2:0:0x1E:PARENT SCREEN",
                    "putc:24:79:0x4F:0x50", "goto:5:7",
                    "child:save info check:2:0:0x1E:PARENT check:24:79:0x4F:P "
                    "puts:10:0:0x4F:CHILD wait restore wait",
                    "puts:12:0:0x07:BACK", "wait"}));
  // The child draws on top of what the parent showed, in the same mode.
  ASSERT_TRUE(pty.wait_text("CHILD")) << pty.dump();
  EXPECT_TRUE(pty.alt_screen());
  EXPECT_TRUE(pty.screen_contains("PARENT SCREEN")) << pty.dump();
  EXPECT_EQ(pty.cell(2, 0).attr, 0x1E);
  // ScreenMode, ScreenRetrieve, wherex and wherey gave what the screen showed.
  EXPECT_EQ(pty.text(5, 7, 24), "mode=3 size=25x80 at=6,8") << pty.dump();
  EXPECT_EQ(pty.text(5, 31, 16), "CHECK-OKCHECK-OK") << pty.dump();
  // Its restore brings back exactly the parent's screen.
  pty.send("q");
  ASSERT_TRUE(pty.wait_for([&] { return !pty.screen_contains("CHILD"); })) << pty.dump();
  EXPECT_FALSE(pty.screen_contains("mode="));
  EXPECT_TRUE(pty.alt_screen());
  EXPECT_EQ(pty.text(2, 0, 13), "PARENT SCREEN");
  EXPECT_EQ(pty.cell(24, 79).ch, 'P');
  // The parent takes the terminal back: its own screen, raw again.
  pty.send("q");
  ASSERT_TRUE(pty.wait_text("BACK")) << pty.dump();
  EXPECT_TRUE(pty.alt_screen());
  EXPECT_TRUE(pty.screen_contains("PARENT SCREEN"));
  EXPECT_FALSE(pty.termios_echo());
  EXPECT_FALSE(pty.termios_canonical());
  finish(pty);
  EXPECT_FALSE(pty.alt_screen());
}

TEST(ConsoleE2E, AStartedProgramSettingModesStaysOnTheSameScreen) {
  // As a menu does when the loader starts it: keep the mode and the
  // screen, set mode 3, draw, set back the mode found, restore the screen.
  Pty pty(exercise({"mode:3", "color:7:0", "clear", "puts:2:0:0x1E:PARENT SCREEN",
                    "puts:0:0:0x07:READY", "wait",
                    "child:save mode:3 clear puts:10:0:0x4F:CHILD wait backmode restore",
                    "puts:12:0:0x07:BACK", "wait"}));
  ASSERT_TRUE(pty.wait_text("READY")) << pty.dump();
  pty.send("q");
  ASSERT_TRUE(pty.wait_text("CHILD")) << pty.dump();
  std::size_t child_start = pty.output().size();
  EXPECT_TRUE(pty.alt_screen());
  EXPECT_FALSE(pty.screen_contains("PARENT"));  // setting the mode cleared
  pty.send("q");
  ASSERT_TRUE(pty.wait_text("BACK")) << pty.dump();
  EXPECT_TRUE(pty.alt_screen());
  EXPECT_EQ(pty.text(2, 0, 13), "PARENT SCREEN");
  EXPECT_FALSE(pty.screen_contains("CHILD"));
  // The child's end did not leave the alternate screen on its own.
  std::string after = pty.output().substr(child_start);
  EXPECT_EQ(after.find("\x1b[?1049l"), std::string::npos);
  finish(pty);
}

TEST(ConsoleE2E, AnotherProgramGetsTheTerminalAsFoundAndTheScreenComesBack) {
  TempDir dir;
  Options o = exercise({"mode:3", "color:7:0", "clear", "puts:2:0:0x1E:PARENT SCREEN",
                        "puts:0:0:0x07:READY", "wait",
                        "sh:stty -a >settings; printf '\\033[H\\033[2JSCRIBBLE\\033[?25l'",
                        "puts:12:0:0x07:BACK", "wait"});
  o.cwd = dir.path();
  Pty pty(o);
  ASSERT_TRUE(pty.wait_text("READY")) << pty.dump();
  pty.send("q");
  ASSERT_TRUE(pty.wait_text("BACK")) << pty.dump();
  // While the other program ran the terminal had the settings found at start.
  std::string settings = read_file(dir.path() + "/settings");
  std::set<std::string> words;
  {
    std::istringstream in(settings);
    for (std::string w; in >> w;) words.insert(w);
  }
  for (const char* flag : {"icanon", "echo", "isig", "icrnl", "opost"})
    EXPECT_TRUE(words.count(flag)) << flag << " in\n" << settings;
  // Afterwards: a full repaint and raw again.
  EXPECT_FALSE(pty.screen_contains("SCRIBBLE")) << pty.dump();
  EXPECT_EQ(pty.text(2, 0, 13), "PARENT SCREEN");
  EXPECT_EQ(pty.cell(2, 0).attr, 0x1E);
  EXPECT_TRUE(pty.alt_screen());
  EXPECT_FALSE(pty.termios_echo());
  EXPECT_FALSE(pty.termios_canonical());
  finish(pty);
}

TEST(ConsoleE2E, FullRepaintAfterContinueAndResize) {
  for (const char* how : {"SIGCONT", "resize"}) {
    SCOPED_TRACE(how);
    Pty pty(exercise({"mode:3", "color:7:0", "clear", "puts:3:3:0x4E:STEADY", "keys:0"}));
    ASSERT_TRUE(pty.wait_text("STEADY")) << pty.dump();
    if (std::string(how) == "SIGCONT") ::kill(pty.pid(), SIGSTOP);
    // Someone else writes on the terminal meanwhile.
    {
      std::FILE* f = std::fopen(pty.slave_name().c_str(), "w");
      ASSERT_NE(f, nullptr);
      std::fputs("\x1b[4;4HGARBAGE\x1b[20;1Hmore", f);
      std::fclose(f);
    }
    ASSERT_TRUE(pty.wait_text("GARBAGE")) << pty.dump();
    if (std::string(how) == "SIGCONT") ::kill(pty.pid(), SIGCONT);
    else pty.resize(26, 81);
    EXPECT_TRUE(pty.wait_for([&] {
      return pty.text(3, 3, 6) == "STEADY" && !pty.screen_contains("more");
    })) << pty.dump();
    EXPECT_EQ(pty.cell(3, 3).attr, 0x4E);
  }
}

TEST(ConsoleE2E, TypedAheadInputSurvivesTheEnd) {
  // Keys typed while the program is busy and never read by it are there
  // for the next reader (the shell): it looks for a key, then is busy.
  Options o;
  o.argv = {"/bin/sh", "-c", "\"$0\" \"$@\"; read line; echo \"GOT[$line]\"", kExercise,
            "mode:3", "clear", "puts:0:0:0x07:BUSY", "pending", "delay:30", "backmode"};
  Pty pty(o);
  ASSERT_TRUE(pty.wait_text("BUSY")) << pty.dump();
  pty.send("typed\n");  // sent in raw mode, so a line feed ends the line
  ASSERT_TRUE(pty.wait_text("GOT[")) << pty.dump();
  EXPECT_TRUE(pty.screen_contains("GOT[typed]")) << pty.dump();
  EXPECT_EQ(pty.wait_exit(), 0);
}

TEST(ConsoleE2E, SmallTerminalShowsANoticeUntilLargeEnough) {
  Pty pty(exercise({"mode:3", "color:7:1", "clear", "puts:0:0:0x1E:FULLSCREEN",
                    "puts:24:70:0x4F:BOTTOM", "wait", "sound:440", "sound:0", "wait"},
                   20, 60));
  const std::string notice = "The screen needs a terminal of 80 x 25 or more.";
  ASSERT_TRUE(pty.wait_row(0, notice)) << pty.dump();
  // A key typed now, unseen, is thrown away: after two resizes, each
  // answered with the notice cut to the new width, it is gone from the
  // terminal and its bell has not rung.
  pty.send("q");
  for (int cols : {40, 45}) {
    pty.resize(20, cols);
    ASSERT_TRUE(pty.wait_for([&] { return rtrim(pty.row_text(0)) == rtrim(notice.substr(0, cols - 1)); }))
        << pty.dump();
  }
  ASSERT_TRUE(pty.wait_for([&] { return pty.pending_input() == 0; }));
  EXPECT_EQ(pty.bell_count(), 0);
  // The notice is one line, nothing of the 80 x 25 screen, no scrolling.
  EXPECT_EQ(nonblank_rows(pty), 1) << pty.dump();
  EXPECT_FALSE(pty.screen_contains("FULLSCREEN")) << pty.dump();
  EXPECT_FALSE(pty.screen_contains("BOTTOM"));
  EXPECT_EQ(pty.scroll_count(), 0);

  // Large enough: the screen; the key typed after it is read and its bell rings.
  pty.resize(25, 80);
  ASSERT_TRUE(pty.wait_for([&] {
    return pty.text(0, 0, 10) == "FULLSCREEN" && pty.text(24, 70, 6) == "BOTTOM";
  })) << pty.dump();
  EXPECT_EQ(pty.cell(10, 10).attr, 0x17);
  EXPECT_EQ(pty.bell_count(), 0);
  pty.send("q");
  ASSERT_TRUE(pty.wait_for([&] { return pty.bell_count() == 1; })) << pty.dump();
  EXPECT_EQ(pty.pending_input(), 0);

  pty.resize(30, 100);  // larger: the screen at the top left
  ASSERT_TRUE(pty.wait_for([&] {
    // Beyond the 80 x 25 screen the terminal's own blank.
    return pty.text(0, 0, 10) == "FULLSCREEN" && pty.text(24, 70, 6) == "BOTTOM" &&
           pty.cell(10, 79).attr == 0x17 && pty.cell(10, 80).attr == 0x07 &&
           pty.cell(25, 0).attr == 0x07 && pty.cell(29, 99).attr == 0x07;
  })) << pty.dump();
  EXPECT_EQ(pty.scroll_count(), 0);
  finish(pty);
}

TEST(ConsoleE2E, SoundRingsTheBellOnce) {
  Pty pty(exercise({"mode:3", "clear", "sound:440", "delay:30", "sound:0",
                    "puts:0:0:0x07:SOUNDED", "wait"}));
  ASSERT_TRUE(pty.wait_text("SOUNDED")) << pty.dump();
  EXPECT_EQ(pty.bell_count(), 1);
  finish(pty);
}

TEST(ConsoleE2E, OutputThatIsNotATerminalGetsNoEscapes) {
  TempDir dir;
  Options o;
  o.argv = {"/bin/sh", "-c", "\"$0\" \"$@\" >out; echo \"rc=$?\"", kExercise,
            "mode:3", "color:14:1", "clear", "print:Hello\\n\\r", "puts:3:3:0x4F:XX",
            "print:World\\n\\r"};
  o.cwd = dir.path();
  Pty pty(o);
  ASSERT_TRUE(pty.wait_text("rc=0")) << pty.dump();
  std::string out = read_file(dir.path() + "/out");
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
  EXPECT_NE(out.find("Hello"), std::string::npos) << out;
  EXPECT_NE(out.find("World"), std::string::npos) << out;
  EXPECT_EQ(pty.wait_exit(), 0);
}

// --- the trace ----------------------------------------------------------

namespace {

// A trace line's bytes as they were: the escapes undone.
std::string trace_bytes(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    const char n = text[++i];
    if (n == 'e') out += '\x1b';
    else if (n == 'r') out += '\r';
    else if (n == 'n') out += '\n';
    else if (n == 't') out += '\t';
    else if (n == 'x') {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += n;
    }
  }
  return out;
}

struct TraceLine {
  std::string program, kind, text;
};

std::vector<TraceLine> trace_lines(const std::string& file, std::string& bad) {
  std::vector<TraceLine> out;
  for (const std::string& line : lines_of(read_file(file))) {
    // "2026-12-25 10:42:51.123456 NAME[PID] KIND TEXT"
    const std::size_t name_at = 27, open = line.find('['), close = line.find("] ");
    const std::size_t kind_end = close == std::string::npos ? close : line.find(' ', close + 2);
    if (line.size() < name_at || line[4] != '-' || line[10] != ' ' || line[19] != '.' || line[26] != ' ' ||
        open == std::string::npos || close == std::string::npos || kind_end == std::string::npos) {
      bad = line;
      return out;
    }
    out.push_back({line.substr(name_at, open - name_at), line.substr(close + 2, kind_end - close - 2),
                   line.substr(kind_end + 1)});
  }
  return out;
}

}  // namespace

// KORVANE_TRACE: every byte the programs wrote to the terminal, in order,
// every byte read from it, the modes and the hand-offs.
TEST(ConsoleE2E, TheTraceHoldsEveryByteAndEveryChange) {
  TempDir dir;
  const std::string file = dir.path() + "/trace";
  Options o = exercise({"mode:3", "clear", "puts:0:0:0x1E:HELLO", "wait", "child:puts:1:0:0x07:KID", "wait"});
  o.env["KORVANE_TRACE"] = file;
  Pty pty(o);
  ASSERT_TRUE(pty.wait_text("HELLO")) << pty.dump();
  pty.send("x");
  ASSERT_TRUE(pty.wait_for([&] { return read_file(file).find("state: drawing, back from the child") !=
                                        std::string::npos; }))
      << read_file(file);
  pty.send("y");
  EXPECT_EQ(pty.wait_exit(), 0);
  std::string bad;
  const std::vector<TraceLine> lines = trace_lines(file, bad);
  EXPECT_EQ(bad, "") << "a line not in the trace's form";
  std::string out, in, notes;
  std::set<std::string> programs;
  for (const TraceLine& l : lines) {
    programs.insert(l.program);
    if (l.kind == "out") out += trace_bytes(l.text);
    else if (l.kind == "in") in += trace_bytes(l.text);
    else if (l.kind == "note") notes += l.text + "\n";
    else ADD_FAILURE() << "kind " << l.kind;
  }
  // The terminal's own output processing makes each line feed CR LF.
  std::string shown;
  for (char c : out) shown += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(shown, pty.output()) << "the bytes written, all and in order";
  EXPECT_EQ(in, "xy");
  EXPECT_EQ(programs, std::set<std::string>{"kvexercise"});
  for (const char* note : {"raw mode on", "video mode 3: the text screen", "modes: alt on, wrap off",
                           "state: handed to a child", "hand-off: ticket 1 vouches", "state: ending"})
    EXPECT_NE(notes.find(note), std::string::npos) << note << " in:\n" << notes;
}

// KORVANE_TRACE aimed at a link or at a FIFO (one that is read, too):
// nothing is written there, the program says why once for itself and the
// programs it starts, and runs as ever.
TEST(ConsoleE2E, ATraceIsNeverWrittenThroughALinkOrIntoAFifo) {
  TempDir dir;
  const std::string other = dir.path() + "/other", link = dir.path() + "/link", fifo = dir.path() + "/fifo";
  write_file(other, "another's\n");
  ASSERT_EQ(::symlink(other.c_str(), link.c_str()), 0);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  for (const auto& [trace, is] : {std::pair<std::string, std::string>{link, "a symbolic link"}, {fifo, "a FIFO"}}) {
    SCOPED_TRACE(trace);
    Options o = exercise({"mode:3", "clear", "puts:0:0:0x1E:HELLO", "child:puts:1:0:0x07:KID", "wait"});
    o.env["KORVANE_TRACE"] = trace;
    Pty pty(o);
    ASSERT_TRUE(pty.wait_text("KID")) << pty.dump();
    finish(pty);
    const std::string line = "kvexercise: KORVANE_TRACE: " + trace + " is " + is + "; nothing is written to it\r\n";
    const std::size_t at = pty.output().find(line);
    EXPECT_NE(at, std::string::npos) << pty.output();
    EXPECT_EQ(pty.output().find(line, at + 1), std::string::npos) << "said once";
    EXPECT_EQ(at, 0u) << "said before anything is drawn";
  }
  char got[8];
  EXPECT_EQ(::read(reader, got, sizeof got), 0) << "nothing reached the FIFO";
  ::close(reader);
  EXPECT_EQ(read_file(other), "another's\n");
}
