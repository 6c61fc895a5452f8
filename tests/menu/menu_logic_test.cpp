// The menu's decisions: lines, bar moves, click ranges and requests.
#include <gtest/gtest.h>

#include "common/handoff.h"
#include "menu/menu.h"

namespace {

TEST(MenuLogic, LinesGiveTheirSlotsAndExitLinesTheBase) {
  struct Case { int row, base, itm, pat; } cases[] = {
      {9, 0, 0, 28}, {15, 0, 6, 34}, {16, 0, 0, 28}, {17, 0, 0, 28},
      {9, 7, 7, 35}, {15, 14, 20, 48}, {12, 21, 24, 52}, {16, 21, 21, 49}, {17, 14, 14, 42},
  };
  for (const auto& c : cases) {
    kv::MenuLine l = kv::menu_line(c.row, c.base);
    EXPECT_EQ(l.itm, c.itm) << c.row << " " << c.base;
    EXPECT_EQ(l.pat, c.pat) << c.row << " " << c.base;
  }
}

TEST(MenuLogic, BarWrapsAroundAtBothEnds) {
  EXPECT_EQ(kv::row_below(17), 9);
  EXPECT_EQ(kv::row_above(9), 17);
  for (int r = 9; r < 17; ++r) EXPECT_EQ(kv::row_below(r), r + 1);
  for (int r = 10; r <= 17; ++r) EXPECT_EQ(kv::row_above(r), r - 1);
}

TEST(MenuLogic, ClickRanges) {
  using kv::Click;
  struct Case { int row, half_col, bar; Click want; } cases[] = {
      {9, 8, 9, Click::Launch},  {9, 30, 9, Click::Launch},  {9, 7, 9, Click::None},
      {9, 31, 9, Click::None},   {12, 8, 9, Click::MoveBar}, {17, 30, 9, Click::MoveBar},
      {9, 20, 17, Click::MoveBar}, {8, 20, 9, Click::None},  {18, 20, 9, Click::None},
      {20, 32, 9, Click::None},  {20, 10, 9, Click::None},   {16, 20, 16, Click::Launch},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kv::click_action(c.row, c.half_col, c.bar), c.want)
        << c.row << "," << c.half_col << " bar " << c.bar;
}

TEST(MenuLogic, ProgramFileIsCutAtTheFirstBlankUnlessItLeads) {
  struct Case { const char* path; const char* want; } cases[] = {
      {"C:\\APPS\\EDIT.EXE NOTES.TXT", "C:\\APPS\\EDIT.EXE"},
      {"/bin/sh -c 'ls | less'", "/bin/sh"},
      {"/usr/bin/top", "/usr/bin/top"},
      {" /bin/bash", " /bin/bash"},
      {"", ""},
      {"#P", "#P"},
  };
  for (const auto& c : cases) EXPECT_EQ(kv::program_file(c.path), c.want) << c.path;
  EXPECT_EQ(kv::program_file(std::string(200, 'a')).size(), 129u);
}

TEST(MenuLogic, RequestsOfTheThreeKindsOfLine) {
  kv::AccessorParams p{};
  p.exit1_code = kv::kSub2Code;
  p.exit2_token = kv::kSub3Return;
  EXPECT_EQ(kv::launch_command(9, "/bin/ls -l", p), "/bin/ls -l");
  EXPECT_EQ(kv::launch_command(15, "x y", p), "x y");
  EXPECT_EQ(kv::launch_command(16, "/bin/ls", p), kv::kSub2Code);
  EXPECT_EQ(kv::launch_command(17, "/bin/ls", p), kv::kSub3Return);
}

}  // namespace
