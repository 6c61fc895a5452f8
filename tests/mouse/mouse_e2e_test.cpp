// The pointer through a real terminal: shown as an inverted cell, moved by
// the terminal's mouse reports, clicks counted, and the terminal asked for
// reports only when a driver is installed.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/harness.h"

namespace {

constexpr std::uint8_t kBack = 0x17;     // light gray on blue
constexpr std::uint8_t kPointer = 0x71;  // the same, inverted

kvtest::Options demo(std::map<std::string, std::string> env = {}) {
  kvtest::Options o;
  o.argv = {POINTER_DEMO};
  o.env = std::move(env);
  return o;
}

bool pointer_at(kvtest::Pty& t, int row, int col) {
  return t.wait_for([&] { return t.cell(row, col).attr == kPointer; });
}

TEST(MouseEndToEnd, PointerShownMovedAndClicked) {
  kvtest::Pty t(demo({{"KORVANE_MOUSE", "1"}}));
  ASSERT_TRUE(t.wait_row(24, "MOUSE")) << t.screen_text();
  // Shown mid-screen, and nowhere else.
  ASSERT_TRUE(pointer_at(t, 12, 40)) << int(t.cell(12, 40).attr);
  EXPECT_EQ(t.cell(12, 39).attr, kBack);
  EXPECT_EQ(t.cell(12, 41).attr, kBack);
  // The terminal was asked for press, release and motion reports (SGR).
  EXPECT_NE(t.output().find("\x1b[?1006h"), std::string::npos);

  t.mouse_move(3, 5);
  ASSERT_TRUE(pointer_at(t, 3, 5)) << t.screen_text();
  ASSERT_TRUE(t.wait_for([&] { return t.cell(12, 40).attr == kBack; }));
  t.mouse_move(24, 79);
  ASSERT_TRUE(pointer_at(t, 24, 79));
  EXPECT_EQ(t.cell(3, 5).attr, kBack);

  // A quick click (press and release together) is not lost; the row and
  // half-column come from the layer.
  t.click(9, 33);
  ASSERT_TRUE(t.wait_row(0, "CLICK 1 AT 9 16")) << t.row_text(0);
  ASSERT_TRUE(pointer_at(t, 9, 33));
  // A right click gives no click.
  t.mouse_press(10, 10, 2);
  t.mouse_release(10, 10, 2);
  ASSERT_TRUE(pointer_at(t, 10, 10));
  t.click(0, 79);
  ASSERT_TRUE(t.wait_row(0, "CLICK 2 AT 0 39")) << t.row_text(0);
  t.send_esc();
  EXPECT_EQ(t.wait_exit(), 0);
}

TEST(MouseEndToEnd, DriverFoundOnAnXtermUnlessSwitchedOff) {
  struct Case {
    std::map<std::string, std::string> env;
    bool installed;
  } cases[] = {
      {{{"KORVANE_MOUSE", "0"}}, false},
      {{}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env.empty() ? "detected" : "KORVANE_MOUSE=0");
    kvtest::Options o = demo(c.env);
    if (!c.env.count("KORVANE_MOUSE")) o.unset_env.push_back("KORVANE_MOUSE");
    kvtest::Pty t(o);
    ASSERT_TRUE(t.wait_row(24, c.installed ? "MOUSE" : "NO MOUSE")) << t.screen_text();
    if (!c.installed) {
      EXPECT_EQ(t.output().find("\x1b[?1006h"), std::string::npos);
      EXPECT_EQ(t.cell(12, 40).attr, kBack);
    }
    t.send_esc();
    EXPECT_EQ(t.wait_exit(), 0);
  }
}

}  // namespace
