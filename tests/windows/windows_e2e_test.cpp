// The windows on a real terminal: drawn over the screen, deaf to every
// key and click but Esc, the screen and the pointer back afterwards.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/golden.h"
#include "tests/harness/harness.h"

namespace {

std::uint8_t pattern_attr(int row) { return static_cast<std::uint8_t>(0x02 + 16 * (row % 7)); }
char pattern_char(int row, int col) { return static_cast<char>('a' + (row + col) % 26); }

kvtest::Options demo(const char* which) {
  kvtest::Options o;
  o.argv = {WINDOW_DEMO, which};
  o.env = {{"KORVANE_MOUSE", "1"}};
  return o;
}

bool pattern_row(const kvtest::Pty& t, int row, int from, int to) {
  for (int col = from; col <= to; ++col) {
    kvtest::Cell c = t.cell(row, col);
    if (c.ch != static_cast<std::uint8_t>(pattern_char(row, col)) || c.attr != pattern_attr(row))
      return false;
  }
  return true;
}

TEST(WindowsEndToEnd, HelpWindowOverTheScreenAndBack) {
  kvtest::Pty t(demo("help0"));
  ASSERT_TRUE(t.wait_row(5, "KORVANE ACCESSOR SYSTEM HELP INFORMATION")) << t.screen_text();
  // The window over the demo's pattern; the pointer (row 12, column 40) is
  // hidden while the window is open.
  EXPECT_TRUE(kvtest::wait_golden(t, "demo-help-0"));
  EXPECT_TRUE(pattern_row(t, 3, 0, 79));
  EXPECT_TRUE(pattern_row(t, 12, 0, 9));
  EXPECT_EQ(t.cell(12, 40).attr, 0x70);

  // Enter, Space, F1, a click and a letter change nothing.  Keys are read
  // in order: had one of them closed the window, the Esc below would end
  // the demo, and the "KEY p" it echoes later would never come.
  t.send(kvtest::keys::Enter);
  t.send(" ");
  t.send(kvtest::keys::F1);
  t.click(12, 40);
  t.send("x");
  t.pump();
  EXPECT_FALSE(t.screen_contains("DONE"));
  EXPECT_TRUE(kvtest::wait_golden(t, "demo-help-0"));

  t.send_esc();
  ASSERT_TRUE(t.wait_row(0, "DONE")) << t.screen_text();
  ASSERT_TRUE(t.wait_for([&] { return pattern_row(t, 5, 0, 79); })) << t.screen_text();
  for (int row = 1; row < 25; ++row) {
    if (row == 12) continue;
    EXPECT_TRUE(pattern_row(t, row, 0, 79)) << row;
  }
  EXPECT_TRUE(pattern_row(t, 12, 0, 39));
  EXPECT_TRUE(pattern_row(t, 12, 41, 79));
  // The pointer is back at its place, drawn inverted.
  const std::uint8_t a = pattern_attr(12);
  EXPECT_EQ(t.cell(12, 40).attr, static_cast<std::uint8_t>((a & 0x0F) << 4 | (a >> 4)));
  // The click made while the window was open is not taken afterwards: once
  // a pass of the loop is over no click was seen, and the next one is the
  // first.
  t.send("p");
  ASSERT_TRUE(t.wait_row(2, "KEY p")) << t.screen_text();
  EXPECT_FALSE(t.row_contains(1, "CLICK")) << t.row_text(1);
  t.click(20, 20);
  ASSERT_TRUE(t.wait_row(1, "CLICK 1 AT 20 10")) << t.row_text(1);
  t.send_esc();
  EXPECT_EQ(t.wait_exit(), 0);
}

TEST(WindowsEndToEnd, MessageWindowsAndFullScreenMessage) {
  {
    kvtest::Pty t(demo("kind4"));
    ASSERT_TRUE(t.wait_row(6, "Accessor Editor Data !! ERROR !!")) << t.screen_text();
    EXPECT_TRUE(kvtest::wait_golden(t, "demo-error-4"));
    EXPECT_TRUE(pattern_row(t, 17, 0, 79));
    t.send(kvtest::keys::Enter);
    t.send_esc();
    ASSERT_TRUE(t.wait_row(0, "DONE")) << t.screen_text();
    ASSERT_TRUE(t.wait_for([&] { return pattern_row(t, 6, 0, 79) && pattern_row(t, 16, 0, 79); }));
    t.send_esc();
    EXPECT_EQ(t.wait_exit(), 0);
  }
  {
    kvtest::Pty t(demo("kind2"));
    ASSERT_TRUE(t.wait_row(4, "Use Kvloder.exe to run this program. Read the Korvane.doc file."))
        << t.screen_text();
    EXPECT_TRUE(kvtest::wait_golden(t, "error-2"));  // as the menus show it
    t.send_esc();
    ASSERT_TRUE(t.wait_row(0, "DONE")) << t.screen_text();
    EXPECT_EQ(t.text(4, 0, 10), "Use Kvlode");  // the message stays
    t.send_esc();
    EXPECT_EQ(t.wait_exit(), 0);
  }
}

}  // namespace
