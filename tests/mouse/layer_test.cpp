// The mouse layer over a service 0x33 of the test's own: the driver's
// decisions fed with reports the test queues, and a log of every call.
#include <gtest/gtest.h>

#include <vector>

#include "common/console.h"
#include "common/mouse.h"
#include "platform/pc/mousedrv.h"
#include "tests/mouse/reports.h"

namespace md = kv::platform::mousedrv;
using kv::REGS;
using kv::platform::MouseButton;
using kv::platform::MouseReport;

namespace {

struct FakeDriver {
  bool present = true;
  md::DriverState state;
  std::vector<MouseReport> arrived;
  std::vector<REGS> calls;  // registers as they came in
} fake;

}  // namespace

namespace kv {
void int86(int service, REGS& r) {
  ASSERT_EQ(service, kMouseService);
  fake.calls.push_back(r);
  const bool detected = fake.present;
  md::driver_call(fake.state, r, fake.arrived, detected);
  fake.arrived.clear();
}
}  // namespace kv

namespace {

class MouseLayer : public ::testing::Test {
 protected:
  void start(bool present) {
    fake = FakeDriver{};
    fake.present = present;
    kv::mouse_install = 0;
    kv::mouse_ON_OFF = 0;
    kv::mouse_px_x = 160;
    kv::mouse_px_y = 100;
    kv::clearregs();
    kv::Mouse_init(0xFFFF, 0x4700);
  }
  static void arrive(const MouseReport& r) { fake.arrived.push_back(r); }
  static void point_at(int row, int col) { arrive(mouse_reports::move(row, col)); }
  static void button(MouseButton b, bool down) {
    const int row = fake.state.row, col = fake.state.col;
    arrive(down ? mouse_reports::press(row, col, b) : mouse_reports::release(row, col, b));
  }
  static std::vector<int> functions() {
    std::vector<int> f;
    for (const REGS& r : fake.calls) f.push_back(r.x.ax);
    return f;
  }
};

TEST_F(MouseLayer, WithoutDriverOnlyTheResetReachesIt) {
  start(false);
  EXPECT_EQ(kv::mouse_install, 0u);
  kv::mouse_on();
  kv::mouse_off();
  kv::mouse_xy_get();
  kv::mouse_xy_set();
  point_at(5, 5);
  EXPECT_EQ(kv::mouse_y_stas(), 0);
  EXPECT_EQ(kv::mouse_x_stas(), 0);
  EXPECT_EQ(kv::mouse_btn_stas(), 0);
  EXPECT_EQ(kv::mouse_btn_rels(), 0);
  EXPECT_EQ(functions(), std::vector<int>{0});
  EXPECT_EQ(kv::mouse_px_x, 160);
  EXPECT_EQ(kv::mouse_px_y, 100);
}

TEST_F(MouseLayer, ShowAndHideRequestsAlternate) {
  start(true);
  EXPECT_EQ(kv::mouse_install, 0xFFFFu);
  EXPECT_EQ(kv::mouse_ON_OFF, 0);
  kv::mouse_off();  // already hidden after the reset: nothing sent
  kv::mouse_on();
  kv::mouse_on();
  EXPECT_EQ(kv::mouse_ON_OFF, 1);
  kv::mouse_off();
  kv::mouse_off();
  kv::mouse_on();
  EXPECT_EQ(functions(), (std::vector<int>{0, 1, 2, 1}));
  EXPECT_TRUE(fake.state.shown);
}

TEST_F(MouseLayer, EveryCallStartsFromClearedRegisters) {
  start(true);
  kv::mouse_regs.x.bx = 0x55;
  kv::mouse_regs.x.si = 0x66;
  kv::mouse_on();
  kv::mouse_xy_set();
  kv::mouse_btn_stas();
  kv::mouse_btn_rels();
  ASSERT_EQ(fake.calls.size(), 5u);
  for (const REGS& r : fake.calls) {
    if (r.x.ax != 4) {
      EXPECT_EQ(r.x.cx, 0) << r.x.ax;
      EXPECT_EQ(r.x.dx, 0) << r.x.ax;
    }
    EXPECT_EQ(r.x.bx, 0) << r.x.ax;
    EXPECT_EQ(r.x.si, 0) << r.x.ax;
  }
  EXPECT_EQ(fake.calls[2].x.cx, 320);  // set position doubles x
  EXPECT_EQ(fake.calls[2].x.dx, 100);
}

TEST_F(MouseLayer, RowsAndHalfColumns) {
  struct Case {
    int row, col, y_stas, x_stas;
  } cases[] = {{0, 0, 1, 1},   {0, 1, 1, 1},   {0, 2, 1, 2},   {24, 79, 25, 40},
               {12, 40, 13, 21}, {9, 16, 10, 9}, {9, 61, 10, 31}, {17, 62, 18, 32}};
  start(true);
  kv::mouse_on();
  for (const Case& c : cases) {
    point_at(c.row, c.col);
    EXPECT_EQ(kv::mouse_y_stas(), c.y_stas) << c.row;
    EXPECT_EQ(kv::mouse_x_stas(), c.x_stas) << c.col;
  }
}

TEST_F(MouseLayer, SavedPositionRoundTripsOnEveryCell) {
  start(true);
  kv::mouse_on();
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      point_at(row, col);
      kv::mouse_xy_get();
      ASSERT_EQ(kv::mouse_px_x, col * 4);
      ASSERT_EQ(kv::mouse_px_y, row * 8);
      point_at(0, 0);
      kv::mouse_xy_set();
      ASSERT_EQ(fake.state.row, row);
      ASSERT_EQ(fake.state.col, col);
    }
  }
  // The start position puts the pointer mid-screen.
  kv::mouse_px_x = 160;
  kv::mouse_px_y = 100;
  kv::mouse_xy_set();
  EXPECT_EQ(fake.state.row, 12);
  EXPECT_EQ(fake.state.col, 40);
}

TEST_F(MouseLayer, ButtonStatesOtherThanOneToThreeReadAsNone) {
  struct Case {
    std::vector<MouseButton> down;
    int stas;
  } cases[] = {
      {{}, 0},
      {{MouseButton::Left}, 1},
      {{MouseButton::Right}, 2},
      {{MouseButton::Left, MouseButton::Right}, 3},
      {{MouseButton::Middle}, 0},
      {{MouseButton::Left, MouseButton::Middle}, 0},
      {{MouseButton::Left, MouseButton::Right, MouseButton::Middle}, 0},
  };
  for (const Case& c : cases) {
    start(true);
    kv::mouse_on();
    for (MouseButton b : c.down) button(b, true);
    EXPECT_EQ(kv::mouse_btn_stas(), c.stas) << c.down.size();
  }
}

TEST_F(MouseLayer, ReleaseCountIsTheLeftButtonsSinceTheLastQuery) {
  start(true);
  kv::mouse_on();
  point_at(12, 30);
  // A right click is seen as held but yields no click.
  button(MouseButton::Right, true);
  button(MouseButton::Right, false);
  EXPECT_EQ(kv::mouse_btn_stas(), 2);
  EXPECT_EQ(kv::mouse_btn_rels(), 0);
  // A left click, press and release arriving together: held, then counted.
  button(MouseButton::Left, true);
  button(MouseButton::Left, false);
  EXPECT_EQ(kv::mouse_btn_stas(), 1);
  EXPECT_EQ(kv::mouse_btn_rels(), 1);
  EXPECT_EQ(kv::mouse_btn_rels(), 0);
  EXPECT_EQ(kv::mouse_btn_stas(), 0);
  // A long press: the wait after the state query ends before the release,
  // which is counted for the next query.
  button(MouseButton::Left, true);
  EXPECT_EQ(kv::mouse_btn_stas(), 1);
  EXPECT_EQ(kv::mouse_btn_rels(), 0);
  button(MouseButton::Left, false);
  EXPECT_EQ(kv::mouse_btn_stas(), 0);
  button(MouseButton::Left, true);
  EXPECT_EQ(kv::mouse_btn_stas(), 1);
  EXPECT_EQ(kv::mouse_btn_rels(), 1);
  // The release count has a register block of its own.
  const REGS& last = fake.calls.back();
  EXPECT_EQ(last.x.ax, 6);
  EXPECT_EQ(last.x.bx, 0);
  EXPECT_NE(kv::mouse_regs.x.ax, 6);
}

}  // namespace
