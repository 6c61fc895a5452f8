// The terminal layer in a pseudo-terminal: what a child program may leave
// behind on the terminal, and the screen taken back after it.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "tests/harness/harness.h"

using namespace kvtest;
using namespace std::chrono_literals;

namespace {

Options runner(const std::string& command) {
  Options o;
  o.argv = {"/bin/sh", "-c", "printf 'SHELL-LINE\\r\\n'; exec \"$0\" \"$@\"", KV_CHILD_RUNNER, command};
  return o;
}

TEST(ConsolePty, ChildThatLeavesTheAlternateScreenDoesNotExposeTheUsersScreen) {
  // Full-screen programs end by leaving the alternate screen; the screen
  // drawn after them must not land on the user's own screen.
  Pty pty(runner("printf '\\033[?1049h\\033[2JFULL-SCREEN-CHILD\\033[?1049l'"));
  ASSERT_TRUE(pty.wait_text("READY")) << pty.dump();
  pty.send("x");
  ASSERT_TRUE(pty.wait_text("BACK")) << pty.dump();
  EXPECT_TRUE(pty.alt_screen());
  EXPECT_EQ(pty.text(2, 0, 13), "PARENT SCREEN");
  EXPECT_EQ(pty.cell(2, 0).attr, 0x1E);
  pty.send("x");
  EXPECT_EQ(pty.wait_exit(), 0);
  EXPECT_FALSE(pty.alt_screen());
  EXPECT_TRUE(pty.screen_contains("SHELL-LINE")) << pty.dump();
  EXPECT_FALSE(pty.screen_contains("PARENT")) << pty.dump();
  EXPECT_FALSE(pty.screen_contains("BACK")) << pty.dump();
}

TEST(ConsolePty, ChildWritesAtTheScreensCursorAndLeftoverModesAreReset) {
  // The child finds the cursor where the screen has it (hidden there) and
  // leaves margins, origin mode and the line-drawing set behind.
  Pty pty(runner("printf 'HERE\\033[5;10r\\033[?6h\\033(0'"));
  ASSERT_TRUE(pty.wait_text("READY")) << pty.dump();
  pty.send("x");
  ASSERT_TRUE(pty.wait_text("BACK")) << pty.dump();
  EXPECT_EQ(pty.text(2, 0, 13), "PARENT SCREEN") << pty.dump();
  EXPECT_EQ(pty.text(12, 0, 4), "BACK");
  EXPECT_EQ(pty.text(10, 5, 4), "    ") << "the child's text is painted over";
  EXPECT_EQ(pty.scroll_count(), 0);
  pty.send("x");
  EXPECT_EQ(pty.wait_exit(), 0);
}

TEST(ConsolePty, ModesAChildLeftAreWrittenAgainBeforeTheScreenComesBack) {
  // A child that ends with mouse reports on, the cursor hidden and colours
  // set leaves that to the terminal; the program that ran it must not.
  Pty pty(runner("printf '\\033[?1000h\\033[?1006h\\033[?25l\\033[1;31;44m'"));
  ASSERT_TRUE(pty.wait_text("READY")) << pty.dump();
  pty.send("x");
  ASSERT_TRUE(pty.wait_text("BACK")) << pty.dump();
  EXPECT_EQ(pty.mouse_mode(), 0) << pty.dump();
  EXPECT_EQ(pty.cell(12, 0).attr, 0x07);
  pty.send("x");
  EXPECT_EQ(pty.wait_exit(), 0);
  EXPECT_EQ(pty.mouse_mode(), 0);
  EXPECT_TRUE(pty.cursor_visible());
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

TEST(ConsolePty, ACrashLeavesTheTerminalUsable) {
  struct Case {
    const char* how;
    int status;  // 0: any failure (a sanitizer's report ends it its own way)
  };
  std::vector<Case> cases = {{"segv", kSanitized ? 0 : 128 + SIGSEGV},
                             {"fault", kSanitized ? 0 : 128 + SIGSEGV},
                             {"abort", 128 + SIGABRT},
                             {"handoff-oom", kSanitized ? 0 : 128 + SIGABRT}};
  if (kSanitized) cases.push_back({"overflow", 0});
  for (const Case& c : cases) {
    Options o;
    o.argv = {KV_CRASH_PROGRAM, c.how};
    Pty pty(o);
    ASSERT_TRUE(pty.wait_for([&] { return pty.screen_contains("READY") && pty.mouse_mode() != 0; }))
        << c.how << "\n" << pty.dump();
    EXPECT_TRUE(pty.alt_screen());
    EXPECT_FALSE(pty.termios_canonical());
    pty.send("x");
    const int status = pty.wait_exit();
    if (c.status)
      EXPECT_EQ(status, c.status) << c.how;
    else
      EXPECT_GT(status, 0) << c.how;
    pty.pump();
    EXPECT_FALSE(pty.alt_screen()) << c.how;
    EXPECT_EQ(pty.mouse_mode(), 0) << c.how;
    EXPECT_TRUE(pty.cursor_visible()) << c.how;
    EXPECT_EQ(pty.cursor_shape(), 1) << c.how;
    EXPECT_TRUE(pty.termios_echo()) << c.how;
    EXPECT_TRUE(pty.termios_canonical()) << c.how;
  }
}

// A hand-off of the screen: a child of ours that says what it left on the
// terminal spares the parent the repaint (and starts without one itself);
// after any other child, or one of ours that died, the screen is drawn
// whole.  Either way the screen comes back cell by cell.
TEST(ConsolePty, AChildOfOursHandsTheScreenBackWithoutARepaint) {
  struct Case {
    std::string kind;
    bool cheap;
  };
  for (const Case& c : {Case{"ours", true}, Case{"killed", false}, Case{"foreign", false}}) {
    SCOPED_TRACE(c.kind);
    Options o;
    o.argv = {KV_HANDOFF_RUNNER, "parent", c.kind};
    Pty pty(o);
    ASSERT_TRUE(pty.wait_text("READY")) << pty.dump();
    const std::size_t before = pty.output().size();
    pty.send("x");
    const bool child_draws = c.kind != "foreign";
    if (child_draws) {
      ASSERT_TRUE(pty.wait_for([&] { return pty.cell(12, 40).ch == 'C'; })) << pty.dump();
      pty.send("x");
    }
    ASSERT_TRUE(pty.wait_text("BACK")) << pty.dump();
    const std::string handoff = pty.output().substr(before);
    for (int row = 0; row < 25; ++row) {
      for (int col = 0; col < 80; ++col) {
        if ((row == 0 && col < 5) || (row == 24 && col >= 76) || (child_draws && row == 12 && col == 40)) continue;
        const Cell cell = pty.cell(row, col);
        ASSERT_EQ(cell.ch, 'a' + (row + col) % 26) << row << "," << col << "\n" << pty.dump();
        ASSERT_EQ(cell.attr, 0x10 + row % 7) << row << "," << col;
      }
    }
    if (child_draws) {
      EXPECT_EQ(pty.cell(12, 40).attr, 0x4F);
    }
    if (c.cheap) {
      EXPECT_LT(handoff.size(), 400u);
      EXPECT_EQ(handoff.find("\x1b[2J"), std::string::npos);
    } else {
      EXPECT_GT(handoff.size(), 2000u);
      EXPECT_NE(handoff.find("\x1b[2J"), std::string::npos);
    }
    pty.send("x");
    EXPECT_EQ(pty.wait_exit(), 0);
  }
}

}  // namespace
