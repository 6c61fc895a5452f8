// The clock line and its switch, drawn by the real console into the fake
// terminal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "common/console.h"
#include "common/mouse.h"
#include "menu/clock.h"
#include "platform/host/clock.h"
#include "tests/fakes/fake_term.h"

namespace {

using kv::platform::Cell;
using Screen = std::vector<Cell>;



std::time_t now_value = 0;
std::time_t fixed_clock() { return now_value; }

std::tm make_tm(int year, int mon, int mday, int wday, int h, int m, int s) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = mon;
  t.tm_mday = mday;
  t.tm_wday = wday;
  t.tm_hour = h;
  t.tm_min = m;
  t.tm_sec = s;
  return t;
}

TEST(ClockLine, Format) {
  struct Case {
    std::tm t;
    const char* line;
  } cases[] = {
      {make_tm(2025, 0, 5, 0, 3, 4, 5), "Sun Jan  5 03:04:05 2025"},
      {make_tm(2026, 11, 22, 2, 23, 59, 9), "Tue Dec 22 23:59:09 2026"},
      {make_tm(2000, 1, 29, 2, 0, 0, 0), "Tue Feb 29 00:00:00 2000"},
      {make_tm(1999, 5, 10, 6, 12, 30, 45), "Sat Jun 10 12:30:45 1999"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kv::clock_line(c.t), c.line);
    EXPECT_EQ(kv::clock_line(c.t).size(), 24u);
  }
  EXPECT_EQ(kv::clock_line(make_tm(2025, 12, 1, 0, 0, 0, 0)), "");  // no such month
  EXPECT_EQ(kv::clock_line(make_tm(2025, 0, 1, 7, 0, 0, 0)), "");   // no such weekday
}

// The wait for the next second ends in it, a little after its start,
// wherever in the second it begins.
TEST(ClockLine, TheWaitForTheNextSecondEndsJustInsideIt) {
  for (long ns : {0L, 1L, 999'999L, 1'000'000L, 500'000'000L, 998'000'001L, 999'000'000L, 999'999'999L}) {
    SCOPED_TRACE(ns);
    const long long end_ns = ns + kv::platform::ms_to_second_after(timespec{0, ns}) * 1'000'000LL;
    EXPECT_GE(end_ns, 1'000'000'000LL);
    EXPECT_LT(end_ns, 1'003'000'000LL);
  }
}

class Clock : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::reset();
    unsetenv("KORVANE_MOUSE");
    setenv("TZ", "UTC0", 1);
    tzset();
    now_value = 1736046245;  // Sun Jan  5 03:04:05 2025 UTC
    kv::set_clock_source(fixed_clock);
    kv::clk_set = 1;
    kv::mouse_install = 0;
    kv::mouse_ON_OFF = 0;
    fake::fill_pattern();
  }
  void TearDown() override {
    kv::set_clock_source(nullptr);
    unsetenv("TZ");
    tzset();
  }
};

TEST_F(Clock, LineOnRowTwentyInWhiteOnRed) {
  const Screen before = fake::screen_now();
  kv::Accs_time_date();
  EXPECT_EQ(fake::text(20, 8, 24), "Sun Jan  5 03:04:05 2025");
  for (int col = 8; col < 32; ++col) EXPECT_EQ(fake::at(20, col).attr, 0x4F) << col;
  for (int col : {7, 32, 33, 34}) EXPECT_EQ(fake::at(20, col), before[20 * 80 + col]) << col;
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col)
      if (row != 20 || col < 8 || col > 31) {
        ASSERT_EQ(fake::at(row, col), before[row * 80 + col]) << row << "," << col;
      }
  // The line feed only moves the cursor to row 21.
  EXPECT_EQ(fake::term().screen.cur_row, 21);
}

TEST_F(Clock, LocalTimeAndRunningSeconds) {
  setenv("TZ", "EST5", 1);
  tzset();
  kv::Accs_time_date();
  EXPECT_EQ(fake::text(20, 8, 24), "Sat Jan  4 22:04:05 2025");
  now_value += 60 * 60 * 24 * 30 + 3600 * 11 + 55;  // into February, seconds roll
  kv::Accs_time_date();
  EXPECT_EQ(fake::text(20, 8, 24), "Tue Feb  4 09:05:00 2025");
}

TEST_F(Clock, SwitchedOffDrawsNothing) {
  kv::clk_set = 0;
  const Screen before = fake::screen_now();
  kv::Accs_time_date();
  EXPECT_EQ(fake::screen_now(), before);
}

TEST_F(Clock, SwitchOffAndOnAgain) {
  fake::start_mouse(20, 20);
  const Screen before = fake::screen_now();

  kv::clock_set();
  EXPECT_EQ(kv::clk_set, 0);
  for (int col = 7; col <= 35; ++col) EXPECT_EQ(fake::at(20, col), (Cell{0xB0, 0x0F})) << col;
  EXPECT_EQ(fake::at(20, 6), before[20 * 80 + 6]);
  EXPECT_EQ(fake::at(20, 36), before[20 * 80 + 36]);
  // The redraw bracket, one event a driver call: position query, hide,
  // set position, show.
  const std::vector<std::string> bracket = {"pointer shown 20,20", "pointer hidden 20,20",
                                            "pointer hidden 20,20", "pointer shown 20,20"};
  EXPECT_EQ(fake::events("pointer"), bracket);
  EXPECT_EQ(fake::term().pointer_row, 20);
  EXPECT_EQ(fake::term().pointer_col, 20);
  EXPECT_TRUE(fake::term().pointer_shown);
  // Switched off, the clock line leaves the backdrop alone.
  kv::Accs_time_date();
  for (int col = 7; col <= 35; ++col) EXPECT_EQ(fake::at(20, col), (Cell{0xB0, 0x0F})) << col;

  fake::term().events.clear();
  kv::clock_set();
  EXPECT_EQ(kv::clk_set, 1);
  for (int col = 7; col <= 34; ++col)
    EXPECT_EQ(fake::at(20, col), (Cell{std::uint8_t(col == 33 ? 0x0F : ' '), 0x4F})) << col;
  EXPECT_EQ(fake::at(20, 35), (Cell{0xB0, 0x0F}));
  EXPECT_EQ(fake::events("pointer"), bracket);
  kv::Accs_time_date();
  EXPECT_EQ(fake::text(20, 8, 24), "Sun Jan  5 03:04:05 2025");
  for (int col : {7, 32, 34}) EXPECT_EQ(fake::at(20, col), (Cell{' ', 0x4F})) << col;
  EXPECT_EQ(fake::at(20, 33), (Cell{0x0F, 0x4F}));
}

}  // namespace
