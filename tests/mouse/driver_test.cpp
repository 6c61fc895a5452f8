// The mouse driver stand-in's decisions: positions in driver units, button
// state from press and release reports, release counts, quick clicks.
#include <gtest/gtest.h>

#include <vector>

#include "platform/pc/mousedrv.h"
#include "tests/mouse/reports.h"

namespace md = kv::platform::mousedrv;
using kv::REGS;
using kv::platform::MouseButton;
using kv::platform::MouseReport;

namespace {

using mouse_reports::move;
using mouse_reports::press;
using mouse_reports::release;

struct Driver {
  md::DriverState s;
  explicit Driver(bool shown = true) {
    REGS r{};
    md::driver_call(s, r, {}, true);
    if (shown) call(1);
  }
  REGS call(int function, int bx = 0, int cx = 0, int dx = 0,
            const std::vector<MouseReport>& arrived = {}) {
    REGS r{};
    r.x.ax = static_cast<std::uint16_t>(function);
    r.x.bx = static_cast<std::uint16_t>(bx);
    r.x.cx = static_cast<std::uint16_t>(cx);
    r.x.dx = static_cast<std::uint16_t>(dx);
    md::driver_call(s, r, arrived, false);
    return r;
  }
  REGS state(const std::vector<MouseReport>& arrived = {}) { return call(3, 0, 0, 0, arrived); }
  int releases(int button = 0, const std::vector<MouseReport>& arrived = {}) {
    return call(6, button, 0, 0, arrived).x.bx;
  }
};

TEST(MouseDriver, ResetAnswersOnlyWhenDetected) {
  md::DriverState s;
  REGS r{};
  md::driver_call(s, r, {}, true);
  EXPECT_EQ(r.x.ax, 0xFFFF);
  EXPECT_EQ(r.x.bx, 3);
  EXPECT_FALSE(s.shown);  // hidden after the reset
  r = REGS{};
  r.x.ax = 3;
  md::driver_call(s, r, {}, false);
  EXPECT_EQ(r.x.cx, 320);  // mid-screen: column 40, row 12
  EXPECT_EQ(r.x.dx, 96);

  md::DriverState none;
  r = REGS{};
  md::driver_call(none, r, {}, false);
  EXPECT_EQ(r.x.ax, 0);
  // Without a driver every function leaves the registers as they were,
  // and reports are dropped.
  r = REGS{};
  r.x.ax = 3;
  r.x.bx = 0x1234;
  md::driver_call(none, r, {press(5, 5)}, false);
  EXPECT_EQ(r.x.ax, 3);
  EXPECT_EQ(r.x.bx, 0x1234);
  EXPECT_EQ(r.x.cx, 0);
  EXPECT_FALSE(none.buttons[0].down);
}

TEST(MouseDriver, PositionsInDriverUnits) {
  struct Case {
    int row, col;      // reported cell
    int x, y;          // function 3 answer
  } cases[] = {
      {0, 0, 0, 0},     {0, 1, 8, 0},       {24, 79, 632, 192}, {12, 40, 320, 96},
      {30, 100, 632, 192},  // beyond the 80 x 25 screen: held at its edge
      {-1, -3, 0, 0},
  };
  for (const Case& c : cases) {
    Driver d;
    REGS r = d.state({move(c.row, c.col)});
    EXPECT_EQ(r.x.cx, c.x) << c.row << "," << c.col;
    EXPECT_EQ(r.x.dx, c.y) << c.row << "," << c.col;
    EXPECT_EQ(d.s.row * 8, c.y);
    EXPECT_EQ(d.s.col * 8, c.x);
  }
}

TEST(MouseDriver, SetPositionTakesCellsFromDriverUnits) {
  struct Case {
    int cx, dx, col, row;
  } cases[] = {{320, 100, 40, 12}, {0, 0, 0, 0}, {7, 7, 0, 0}, {632, 192, 79, 24},
               {639, 199, 79, 24}, {2000, 2000, 79, 24}};
  for (const Case& c : cases) {
    Driver d;
    d.call(4, 0, c.cx, c.dx);
    EXPECT_EQ(d.s.col, c.col) << c.cx;
    EXPECT_EQ(d.s.row, c.row) << c.dx;
    REGS r = d.state();
    EXPECT_EQ(r.x.cx, c.col * 8);
    EXPECT_EQ(r.x.dx, c.row * 8);
  }
}

TEST(MouseDriver, ButtonBitsFollowPressesAndReleases) {
  struct Case {
    std::vector<MouseReport> reports;
    int bits;
  } cases[] = {
      {{press(1, 1)}, 1},
      {{press(1, 1, MouseButton::Right)}, 2},
      {{press(1, 1, MouseButton::Middle)}, 4},
      {{press(1, 1), press(1, 1, MouseButton::Right)}, 3},
      {{press(1, 1), press(1, 1, MouseButton::Middle)}, 5},
      {{release(1, 1)}, 0},  // a release without its press changes nothing
  };
  for (const Case& c : cases) {
    Driver d;
    EXPECT_EQ(d.state(c.reports).x.bx, c.bits);
  }
  Driver d;
  d.state({press(1, 1), press(1, 1, MouseButton::Right)});
  EXPECT_EQ(d.state({release(1, 1)}).x.bx, 2);
  EXPECT_EQ(d.state({release(1, 1, MouseButton::Right)}).x.bx, 0);
}

TEST(MouseDriver, QuickClickShowsTheButtonDownToTheNextStateQuery) {
  Driver d;
  // Press and release arrive together: the state query still sees the
  // button down, and the release counts on the next call.
  REGS r = d.state({press(9, 30), release(9, 30)});
  EXPECT_EQ(r.x.bx, 1);
  EXPECT_EQ(r.x.cx, 240);
  EXPECT_EQ(r.x.dx, 72);
  REGS rel = d.call(6, 0);
  EXPECT_EQ(rel.x.bx, 1);
  EXPECT_EQ(rel.x.cx, 240);  // where it was released
  EXPECT_EQ(rel.x.dx, 72);
  EXPECT_EQ(rel.x.ax, 0);    // button state after the release
  EXPECT_EQ(d.state().x.bx, 0);
  EXPECT_EQ(d.releases(), 0);  // each function 6 call starts the count again

  // A function 6 call before any state query does not let the release
  // through: the button stays down for the next query.
  Driver e;
  EXPECT_EQ(e.releases(0, {press(3, 3), release(3, 3)}), 0);
  EXPECT_EQ(e.state().x.bx, 1);
  EXPECT_EQ(e.releases(), 1);
}

TEST(MouseDriver, HeldReportsKeepTheirOrder) {
  Driver d;
  REGS r = d.state({move(2, 2), press(4, 4), release(4, 4), move(6, 60), press(6, 60)});
  EXPECT_EQ(r.x.bx, 1);
  EXPECT_EQ(r.x.cx, 32);  // the pointer is still where the press was
  r = d.state();
  EXPECT_EQ(r.x.cx, 480);  // then the rest applies: moved and pressed again
  EXPECT_EQ(r.x.dx, 48);
  EXPECT_EQ(r.x.bx, 1);
  EXPECT_EQ(d.releases(), 1);
}

TEST(MouseDriver, WhileHiddenReportsApplyAtOnce) {
  Driver d(false);
  EXPECT_EQ(d.state({press(4, 4), release(4, 4)}).x.bx, 0);
  EXPECT_EQ(d.releases(), 1);
}

TEST(MouseDriver, ReleaseCountsPerButton) {
  Driver d;
  // Separate polls: press seen, then released; twice with the left
  // button, once with the right.
  for (int i = 0; i < 2; ++i) {
    d.state({press(1, 1)});
    d.state({release(1, 1)});
  }
  d.state({press(1, 1, MouseButton::Right)});
  d.state({release(1, 1, MouseButton::Right)});
  EXPECT_EQ(d.releases(1), 1);
  EXPECT_EQ(d.releases(0), 2);
  EXPECT_EQ(d.releases(0), 0);
  EXPECT_EQ(d.releases(7), 0);  // no such button

  // A held button counts once, when it is let go.
  Driver h;
  h.state({press(1, 1)});
  for (int i = 0; i < 3; ++i) EXPECT_EQ(h.state({move(2, i)}).x.bx, 1);
  EXPECT_EQ(h.releases(), 0);
  h.state({release(2, 2)});
  EXPECT_EQ(h.releases(), 1);
}

TEST(MouseDriver, ReleaseWithoutButtonLetsGoOfAll) {
  Driver d;
  d.state({press(1, 1), press(1, 1, MouseButton::Right)});
  MouseReport up = release(1, 1, MouseButton::None);
  EXPECT_EQ(d.state({up}).x.bx, 0);
  EXPECT_EQ(d.releases(0), 1);
  EXPECT_EQ(d.releases(1), 1);
}

TEST(MouseDriver, ResetForgetsButtonsAndCounts) {
  Driver d;
  d.state({press(1, 1)});
  d.state({release(1, 1)});
  REGS r{};
  md::driver_call(d.s, r, {}, true);
  EXPECT_EQ(d.releases(), 0);
  EXPECT_EQ(d.s.row, 12);
  EXPECT_EQ(d.s.col, 40);
}

}  // namespace
