// Message and help windows: frames, texts and colours cell by cell, only
// Esc closing them, the screen put back, the pointer bracket, the beep.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/mouse.h"
#include "menu/clock.h"
#include "menu/menu.h"
#include "menu/windows.h"
#include "tests/windows/fake_console.h"

namespace {

using fake::Cell;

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
    setenv("TZ", "UTC0", 1);
    tzset();
    kv::set_params(kMain);
    kv::clk_set = 1;
    clock_reads = 0;
    kv::set_clock_source(counting_clock);
    fake::start_mouse(7, 33);
    fake::fill_pattern();
    before = fake::con().screen;
    shown.clear();
    // What the window shows, taken when it first reads a key.
    fake::con().on_getkey = [this] {
      if (shown.empty()) shown = fake::con().screen;
    };
  }
  void TearDown() override {
    kv::set_clock_source(nullptr);
    unsetenv("TZ");
    tzset();
  }
  Cell shown_at(int row, int col) const { return shown[row * fake::kCols + col]; }
  std::string shown_text(int row, int col, int len) const {
    std::string s;
    for (int k = 0; k < len; ++k) s += static_cast<char>(shown_at(row, col + k).ch);
    return s;
  }
  void queue(std::vector<int> keys) { fake::con().keys.assign(keys.begin(), keys.end()); }

  fake::Screen before;
  fake::Screen shown;
};

struct Framed {
  const char* name;
  bool help;
  int arg;
  int bottom;
  int frame_attr;
  const char* title;
  int title_row, title_col, title_attr;
  std::vector<const char*> body;  // from row 8, column 13, in 0x70
  int press_esc_row;
  bool beep;
  std::vector<std::string> mouse;  // driver calls made by the window
};

const std::vector<std::string> kSaveHide = {"mouse 3", "mouse 2"};
const std::vector<std::string> kBracket = {"mouse 3", "mouse 2", "mouse 4", "mouse 1"};

const Framed kFramed[] = {
    {"kind3", false, 3, 16, 0x70, "Accessor System File !! ERROR !!", 6, 24, 0x74,
     {"The Selected Item May Not Be Install in the Accessor. ",
      "Check Files And Directories To Ensure They Are Correct.",
      "Make Sure That All Application Program Start Up Files",
      "Are Located In Their Directories,  And Are Not Corrupt."},
     13, true, kSaveHide},
    {"kind4", false, 4, 16, 0x70, "Accessor Editor Data !! ERROR !!", 6, 24, 0x74,
     {"An Incorrect ( Data Cycle ) Has Been Entered. This Edit",
      "Cycle Must Be Done Over To Ensure That The Problem Is",
      "Corrected. Check Your Accessor's Documentation For More",
      "Details On The Function Of Edit Cycles."},
     13, true, {}},
    {"help0", true, 0, 20, 0x71, "KORVANE ACCESSOR SYSTEM HELP INFORMATION", 5, 20, 0x71,
     {"To Select an item, use the up and down arrow keys to",
      "move the cursor bar to the desired item, then press",
      "the Enter key to activate. Mouse users, move the mouse",
      "pointer on the desired item, then press the left mouse",
      "button to activate. Many of the Acessor's items can be",
      "changed by use of the Korvane Accessor System Editor.",
      "For a better description on how to set up, and operate",
      "the Korvane Accessor System, see the Korvane.doc file.",
      "The file is normally located in the Korvane directory.", ""},
     18, false, kBracket},
    {"help1", true, 1, 20, 0x71, "KORVANE  ACCESSOR SYSTEM EDITOR HELP INFORMATION", 5, 16, 0x71,
     {"At Edit Cycle #1 Select an Operational file to edit.",
      "At Edit Cycle #2 Select an item ## on that Operational",
      "file to edit. At Edit Cycle #3 enter the selection",
      "window name for the item. This name will be displayed",
      "in the selection window. At Edit Cycle #4 enter the",
      "program path data for the item. The path data must",
      "comply with Dos rules. For a better description on how",
      "to set up and operate the Korvane Accessor System, see",
      "the Korvane.doc file. The file is normally located in",
      "the Korvane directory."},
     19, false, {}},
};

void open(const Framed& w) {
  if (w.help)
    kv::Accs_Help(w.arg);
  else
    kv::Err_Handler(w.arg);
}

TEST_F(Windows, FramedWindowsCellByCell) {
  for (const Framed& w : kFramed) {
    SCOPED_TRACE(w.name);
    SetUp();
    kv::clk_set = 0;  // the clock line is another test's
    queue({kv::kKeyEsc});
    open(w);
    ASSERT_FALSE(shown.empty());
    const int a = w.frame_attr;
    // Frame: corners, lines and sides, rows 4 to the bottom, columns 10 to 69.
    EXPECT_EQ(shown_at(4, 10), (Cell{0xDA, std::uint8_t(a)}));
    EXPECT_EQ(shown_at(4, 69), (Cell{0xBF, std::uint8_t(a)}));
    EXPECT_EQ(shown_at(w.bottom, 10), (Cell{0xC0, std::uint8_t(a)}));
    EXPECT_EQ(shown_at(w.bottom, 69), (Cell{0xD9, std::uint8_t(a)}));
    for (int col = 11; col <= 68; ++col) {
      EXPECT_EQ(shown_at(4, col), (Cell{0xC4, std::uint8_t(a)})) << col;
      EXPECT_EQ(shown_at(w.bottom, col), (Cell{0xC4, std::uint8_t(a)})) << col;
    }
    for (int row = 5; row < w.bottom; ++row) {
      EXPECT_EQ(shown_at(row, 10), (Cell{0xB3, std::uint8_t(a)})) << row;
      EXPECT_EQ(shown_at(row, 69), (Cell{0xB3, std::uint8_t(a)})) << row;
    }
    // Outside the window nothing changes.
    for (int row = 0; row < fake::kRows; ++row)
      for (int col = 0; col < fake::kCols; ++col)
        if (row < 4 || row > w.bottom || col < 10 || col > 69) {
          ASSERT_EQ(shown_at(row, col), before[row * fake::kCols + col]) << row << "," << col;
        }
    // Inside: every cell is a blank in the window's colour except the texts.
    std::vector<std::vector<int>> attr_of(fake::kRows, std::vector<int>(fake::kCols, a));
    std::vector<std::string> expect(fake::kRows, std::string(fake::kCols, ' '));
    auto place = [&](int row, int col, const std::string& s, int at) {
      for (std::size_t k = 0; k < s.size(); ++k) {
        expect[row][col + k] = s[k];
        attr_of[row][col + k] = at;
      }
    };
    place(w.title_row, w.title_col, w.title, w.title_attr);
    if (w.help) place(6, 15, std::string(50, '\xDF'), 0x71);
    for (std::size_t i = 0; i < w.body.size(); ++i) place(8 + int(i), 13, w.body[i], 0x70);
    place(w.press_esc_row, 13, "Press Esc", 0x70);
    for (int row = 5; row < w.bottom; ++row)
      for (int col = 11; col <= 68; ++col)
        ASSERT_EQ(shown_at(row, col),
                  (Cell{std::uint8_t(expect[row][col]), std::uint8_t(attr_of[row][col])}))
            << row << "," << col;
    EXPECT_EQ(shown_text(w.title_row, w.title_col, int(std::string(w.title).size())), w.title);
    // Esc puts the screen back exactly.
    EXPECT_EQ(fake::con().screen, before);
    EXPECT_EQ(fake::events("mouse"), w.mouse);
    const std::vector<std::string> tone = {"sound 440", "delay 50", "sound 0"};
    EXPECT_EQ(fake::events("sound").size() + fake::events("delay").size(), w.beep ? 3u : 0u);
    if (w.beep) {
      std::vector<std::string> got;
      for (const std::string& e : fake::con().events)
        if (e.rfind("mouse", 0) != 0) got.push_back(e);
      EXPECT_EQ(got, tone);
    }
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
    EXPECT_FALSE(fake::con().starved);
    EXPECT_EQ(fake::con().keys_read, int(noise.size()) + 1);
    ASSERT_EQ(fake::con().keys.size(), 1u);
    EXPECT_EQ(fake::con().keys.front(), 'x');
  };
  for (int kind = 1; kind <= 4; ++kind)
    check(("kind " + std::to_string(kind)).c_str(), [kind] { kv::Err_Handler(kind); });
  check("help 0", [] { kv::Accs_Help(0); });
  check("help 1", [] { kv::Accs_Help(1); });
}

TEST_F(Windows, FullScreenMessages) {
  struct Case {
    int kind;
    std::vector<const char*> lines;  // rows 2 to 5
  } cases[] = {
      {1,
       {"File ... !!!  Error  !!! ... in Korvane Accessor System.",
        "Check the Korvane Files and Directory, and ensure they are correct.",
        "Read the Korvane.doc File for more detailed information ....",
        "Press Esc to continue......."}},
      {2,
       {"", "File ... !!!  Error  !!! ... in Korvane Accessor System.",
        "Use Kvloder.exe to run this program. Read the Korvane.doc file.",
        "Press Esc to continue......."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    SetUp();
    queue({'a', kv::kKeyEsc});
    kv::Err_Handler(c.kind);
    // The message stays: the whole screen light gray on black.
    for (int row = 0; row < fake::kRows; ++row) {
      std::string want(fake::kCols, ' ');
      if (row >= 2 && row <= 5) want.replace(0, std::string(c.lines[row - 2]).size(), c.lines[row - 2]);
      EXPECT_EQ(fake::text(row, 0, fake::kCols), want) << row;
      for (int col = 0; col < fake::kCols; ++col)
        ASSERT_EQ(fake::at(row, col).attr, 0x07) << row << "," << col;
    }
    EXPECT_EQ(fake::con().row, 6);  // each line ended with a line feed and a return
    EXPECT_EQ(fake::con().col, 0);
    EXPECT_EQ(fake::events("mouse"), kBracket);
    EXPECT_TRUE(fake::events("sound").empty());
    EXPECT_EQ(fake::con().mouse.row, 7);  // the pointer is back where it was
    EXPECT_EQ(fake::con().mouse.col, 33);
    EXPECT_TRUE(fake::con().mouse.shown);
  }
  // At start-up the mouse layer is not started: no driver call at all.
  SetUp();
  kv::mouse_install = 0;
  kv::mouse_ON_OFF = 0;
  queue({kv::kKeyEsc});
  kv::Err_Handler(2);
  EXPECT_TRUE(fake::events("mouse").empty());
}

TEST_F(Windows, HelpFromTheMenuBringsThePointerBackToItsPlace) {
  queue({kv::kKeyEsc});
  kv::Accs_Help(0);
  EXPECT_TRUE(fake::con().mouse.shown);
  EXPECT_EQ(fake::con().mouse.row, 7);
  EXPECT_EQ(fake::con().mouse.col, 33);
  EXPECT_EQ(kv::mouse_ON_OFF, 1);
  // Kind 3 leaves it hidden for the item launch to bring back.
  SetUp();
  queue({kv::kKeyEsc});
  kv::Err_Handler(3);
  EXPECT_FALSE(fake::con().mouse.shown);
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
    fake::con().idle_polls = 3;  // the user waits a while before Esc
    queue({kv::kKeyEsc});
    c.open();
    EXPECT_EQ(clock_reads > 0, c.clock_drawn);
    if (c.clock_drawn) {
      EXPECT_GE(clock_reads, 4);  // once per pass of the wait
      EXPECT_EQ(shown_text(20, 8, 24), "Sun Jan  5 03:04:05 2025");
      EXPECT_EQ(shown_at(20, 8).attr, 0x4F);
    } else {
      EXPECT_NE(shown_text(20, 8, 24), "Sun Jan  5 03:04:05 2025");
    }
    EXPECT_EQ(fake::con().screen, before);
  }
}

TEST_F(Windows, UnknownKindsAndFlagsShowNothing) {
  queue({kv::kKeyEsc});
  kv::Err_Handler(0);
  kv::Err_Handler(5);
  kv::Accs_Help(2);
  kv::Accs_Help(-1);
  EXPECT_EQ(fake::con().keys_read, 0);
  EXPECT_EQ(fake::con().screen, before);
  EXPECT_TRUE(fake::con().events.empty());
}

}  // namespace
