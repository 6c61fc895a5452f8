// Message and help windows: frames, texts and colours cell by cell, only
// Esc closing them, the screen put back, the pointer bracket, the beep.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/mouse.h"
#include "menu/clock.h"
#include "menu/menu.h"
#include "menu/windows.h"
#include "tests/fakes/fake_term.h"

namespace {

using kv::platform::Cell;
using kv::platform::kCols;
using kv::platform::kRows;
using Screen = std::vector<Cell>;

kv::AccessorParams with_clock() {
  kv::AccessorParams p{};
  p.has_clock = true;
  return p;
}
kv::AccessorParams without_clock() {
  kv::AccessorParams p{};
  p.has_clock = false;
  return p;
}
const kv::AccessorParams kMain = with_clock();
const kv::AccessorParams kSub = without_clock();

int clock_reads = 0;
std::time_t counting_clock() {
  ++clock_reads;
  return 1736046245;  // Sun Jan  5 03:04:05 2025 UTC
}



class Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::reset();
    unsetenv("KORVANE_MOUSE");  // the fake terminal says whether there is a mouse
    setenv("TZ", "UTC0", 1);
    tzset();
    kv::set_params(kMain);
    kv::clk_set = 1;
    clock_reads = 0;
    kv::set_clock_source(counting_clock);
    fake::start_mouse(7, 33);
    fake::fill_pattern();
    before = fake::screen_now();
    shown = kvtest::Picture{};
    shown.cells.clear();
    // What the window shows, taken when it first reads a key.
    fake::term().on_read_key = [this] {
      if (shown.cells.empty()) shown = fake::picture();
    };
  }
  void TearDown() override {
    kv::set_clock_source(nullptr);
    unsetenv("TZ");
    tzset();
  }
  std::string shown_text(int row, int col, int len) const { return shown.text(row, col, len); }
  void queue(std::vector<int> keys) { fake::queue_keys(keys); }

  Screen before;
  kvtest::Picture shown;
};

// Each window over the patterned screen, as it shows when it first waits
// for a key, is a golden picture (tests/golden/window-*.txt): frames,
// texts and colours cell by cell, and every cell outside the window still
// the pattern's.
struct Framed {
  const char* picture;
  bool help;
  int arg;
  bool beep;
  std::vector<std::string> pointer;  // driver calls made by the window
};

// The redraw bracket as the terminal sees it, one event a driver call:
// position query (3), hide (2), set position (4), show (1).
const std::vector<std::string> kSaveHide = {"pointer shown 7,33", "pointer hidden 7,33"};
const std::vector<std::string> kBracket = {"pointer shown 7,33", "pointer hidden 7,33",
                                           "pointer hidden 7,33", "pointer shown 7,33"};

const Framed kFramed[] = {
    {"window-error-3", false, 3, true, kSaveHide},
    {"window-error-4", false, 4, true, {}},
    {"window-help-0", true, 0, false, kBracket},
    {"window-help-1", true, 1, false, {}},
};

void open(const Framed& w) {
  if (w.help)
    kv::Accs_Help(w.arg);
  else
    kv::Err_Handler(w.arg);
}

TEST_F(Windows, FramedWindowsCellByCell) {
  for (const Framed& w : kFramed) {
    SCOPED_TRACE(w.picture);
    SetUp();
    kv::clk_set = 0;  // the clock line is another test's
    queue({kv::kKeyEsc});
    open(w);
    ASSERT_FALSE(shown.cells.empty());
    EXPECT_TRUE(kvtest::matches_golden(shown, w.picture));
    // Nothing outside the frame (rows 4 to 16 or 20, columns 10 to 69)
    // changes; the picture shows the pattern there, this says it is the
    // pattern that was there.
    const int bottom = w.help ? 20 : 16;
    for (int row = 0; row < kRows; ++row)
      for (int col = 0; col < kCols; ++col)
        if (row < 4 || row > bottom || col < 10 || col > 69) {
          ASSERT_EQ(shown.at(row, col).ch, before[row * kCols + col].ch) << row << "," << col;
          ASSERT_EQ(shown.at(row, col).attr, before[row * kCols + col].attr) << row << "," << col;
        }
    // Esc puts the screen back exactly.
    EXPECT_EQ(fake::screen_now(), before);
    EXPECT_EQ(fake::events("pointer"), w.pointer);
    std::vector<std::string> tone;
    for (const std::string& e : fake::term().events)
      if (e.rfind("pointer", 0) != 0) tone.push_back(e);
    EXPECT_EQ(tone, w.beep ? (std::vector<std::string>{"bell", "delay 50"}) : std::vector<std::string>{});
  }
}

TEST_F(Windows, OnlyEscClosesThem) {
  const std::vector<int> noise = {kv::kKeyEnter, ' ', 'q', kv::kKeyF1, kv::kKeyUp, kv::kKeyF4};
  auto check = [&](const char* name, auto open_it) {
    SCOPED_TRACE(name);
    SetUp();
    std::vector<int> keys = noise;
    keys.push_back(kv::kKeyEsc);
    keys.push_back('x');  // after Esc: left for the caller
    queue(keys);
    open_it();
    EXPECT_FALSE(fake::term().starved);
    EXPECT_EQ(fake::term().keys_read, int(noise.size()) + 1);
    ASSERT_EQ(fake::term().keys.size(), 1u);
    EXPECT_EQ(fake::term().keys.front().ch, 'x');
  };
  for (int kind = 1; kind <= 4; ++kind)
    check(("kind " + std::to_string(kind)).c_str(), [kind] { kv::Err_Handler(kind); });
  check("help 0", [] { kv::Accs_Help(0); });
  check("help 1", [] { kv::Accs_Help(1); });
}

TEST_F(Windows, FullScreenMessages) {
  for (int kind : {1, 2}) {
    SCOPED_TRACE(kind);
    SetUp();
    queue({'a', kv::kKeyEsc});
    kv::Err_Handler(kind);
    // The message stays: the whole screen light gray on black.
    EXPECT_TRUE(kvtest::matches_golden(fake::picture(), "window-error-" + std::to_string(kind)));
    EXPECT_TRUE(shown == fake::picture());
    EXPECT_EQ(fake::term().screen.cur_row, 6);  // each line ended with a line feed and a return
    EXPECT_EQ(fake::term().screen.cur_col, 0);
    EXPECT_EQ(fake::events("pointer"), kBracket);
    EXPECT_TRUE(fake::events("bell").empty());
    // The pointer is back where it was.
    EXPECT_TRUE(fake::term().pointer_shown);
    EXPECT_EQ(fake::term().pointer_row, 7);
    EXPECT_EQ(fake::term().pointer_col, 33);
  }
  // At start-up the mouse layer is not started: no driver call at all.
  SetUp();
  kv::mouse_install = 0;
  kv::mouse_ON_OFF = 0;
  queue({kv::kKeyEsc});
  kv::Err_Handler(2);
  EXPECT_TRUE(fake::term().events.empty());
}

TEST_F(Windows, HelpFromTheMenuBringsThePointerBackToItsPlace) {
  queue({kv::kKeyEsc});
  kv::Accs_Help(0);
  EXPECT_TRUE(fake::term().pointer_shown);
  EXPECT_EQ(fake::term().pointer_row, 7);
  EXPECT_EQ(fake::term().pointer_col, 33);
  EXPECT_EQ(kv::mouse_ON_OFF, 1);
  // Kind 3 leaves it hidden for the item launch to bring back.
  SetUp();
  queue({kv::kKeyEsc});
  kv::Err_Handler(3);
  EXPECT_FALSE(fake::term().pointer_shown);
  EXPECT_EQ(kv::mouse_ON_OFF, 0);
  EXPECT_EQ(kv::mouse_px_x, 33 * 4);
  EXPECT_EQ(kv::mouse_px_y, 7 * 8);
}

TEST_F(Windows, KindThreeKeepsTheClockRunningWhereTheMenuHasOne) {
  struct Case {
    const char* name;
    const kv::AccessorParams* params;
    int clk;
    std::function<void()> open;
    bool clock_drawn;
  } cases[] = {
      {"kind 3, main menu", &kMain, 1, [] { kv::Err_Handler(3); }, true},
      {"kind 3, clock off", &kMain, 0, [] { kv::Err_Handler(3); }, false},
      {"kind 3, sub-menu", &kSub, 1, [] { kv::Err_Handler(3); }, false},
      {"kind 4", &kMain, 1, [] { kv::Err_Handler(4); }, false},
      {"help 0", &kMain, 1, [] { kv::Accs_Help(0); }, false},
      {"help 1", &kMain, 1, [] { kv::Accs_Help(1); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    kv::set_params(*c.params);
    kv::clk_set = c.clk;
    fake::term().idle_polls = 3;  // the user waits a while before Esc
    queue({kv::kKeyEsc});
    c.open();
    EXPECT_EQ(clock_reads > 0, c.clock_drawn);
    if (c.clock_drawn) {
      EXPECT_GE(clock_reads, 4);  // once per pass of the wait
      EXPECT_EQ(shown_text(20, 8, 24), "Sun Jan  5 03:04:05 2025");
      EXPECT_EQ(shown.at(20, 8).attr, 0x4F);
    } else {
      EXPECT_NE(shown_text(20, 8, 24), "Sun Jan  5 03:04:05 2025");
    }
    EXPECT_EQ(fake::screen_now(), before);
  }
}

TEST_F(Windows, UnknownKindsAndFlagsShowNothing) {
  queue({kv::kKeyEsc});
  kv::Err_Handler(0);
  kv::Err_Handler(5);
  kv::Accs_Help(2);
  kv::Accs_Help(-1);
  EXPECT_EQ(fake::term().keys_read, 0);
  EXPECT_EQ(fake::screen_now(), before);
  EXPECT_TRUE(fake::term().events.empty());
}

}  // namespace
