// The menu's decisions: lines, bar moves, click ranges and requests.
#include <gtest/gtest.h>

#include "common/handoff.h"
#include "menu/items.h"
#include "menu/menu.h"
#include "menu/settings.h"
#include "platform/host/command.h"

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

// KORVANE_DIGITS: a digit names a line; the bar's own line starts.
TEST(MenuLogic, DigitKeysMoveTheBarOrStartItsLine) {
  using kv::Click;
  struct Case { int key, bar; Click action; int row; } cases[] = {
      {'1', 9, Click::Launch, 9},   {'1', 12, Click::MoveBar, 9}, {'7', 9, Click::MoveBar, 15},
      {'8', 9, Click::MoveBar, 16}, {'9', 17, Click::Launch, 17}, {'9', 9, Click::MoveBar, 17},
      {'0', 9, Click::None, 9},     {'a', 12, Click::None, 12},   {13, 9, Click::None, 9},
      {256 + '1', 9, Click::None, 9},
  };
  for (const Case& c : cases) {
    const kv::DigitMove m = kv::digit_action(c.key, c.bar);
    EXPECT_EQ(m.action, c.action) << c.key << " bar " << c.bar;
    EXPECT_EQ(m.row, c.row) << c.key << " bar " << c.bar;
  }
}

// KORVANE_KEEP_BAR: the first of the accessor's own lines whose path data
// is the command that ran; line 1 when none is (another menu's, changed).
TEST(MenuLogic, KeptBarRowIsTheFirstLineOfThatCommand) {
  std::string texts[kv::kItemTableSize];
  char* ar_ptr[kv::kItemTableSize];
  for (int i = 0; i < kv::kItemTableSize; ++i) {
    texts[i] = "slot " + std::to_string(i);
    ar_ptr[i] = texts[i].data();
  }
  texts[28 + 7 + 4] = texts[28 + 7 + 6] = "/usr/bin/top";  // B5 and B7
  struct Case { int base; const char* command; int row; } cases[] = {
      {7, "/usr/bin/top", 13}, {7, "slot 36", 10}, {7, "slot 35", 9}, {0, "slot 34", 15},
      {0, "slot 36", 9},       {7, "slot 3", 9},   {7, "", 9},        {21, "slot 55", 15},
  };
  for (const Case& c : cases) EXPECT_EQ(kv::kept_bar_row(ar_ptr, c.base, c.command), c.row) << c.command;
}

// KORVANE_FIND: the program a path data starts, as the shell reads it.
TEST(MenuLogic, LaunchWordIsTheCommandTheShellWouldRun) {
  using Kind = kv::platform::LaunchWord::Kind;
  struct Case { const char* path; Kind kind; const char* word; } cases[] = {
      {"nano", Kind::Program, "nano"},
      {"/usr/bin/top -d 2", Kind::Program, "/usr/bin/top"},
      {"  htop", Kind::Program, "htop"},
      {"\t\n htop\nls", Kind::Program, "htop"},
      {"/nonexistent/x;touch C", Kind::Program, "/nonexistent/x"},
      {"~/bin/deploy.sh prod", Kind::Program, "/home/u/bin/deploy.sh"},
      {"~", Kind::Program, "/home/u"},
      {"~other/bin/x", Kind::Program, "~other/bin/x"},
      {"$HOME/bin/deploy.sh", Kind::Program, "/home/u/bin/deploy.sh"},
      {"${HOME}/bin/x y", Kind::Program, "/home/u/bin/x"},
      {"\"$HOME/my tools/x\" y", Kind::Program, "/home/u/my tools/x"},
      {"$HOMEX/bin", Kind::ShellDecides, "$HOMEX/bin"},
      {"$EDITOR notes", Kind::ShellDecides, "$EDITOR"},
      {"'my prog' arg", Kind::Program, "my prog"},
      {"my\\ prog arg", Kind::Program, "my prog"},
      {"/bin/sh -c 'cd; exec /bin/bash'", Kind::Program, "/bin/sh"},
      {"cd ~/src && make", Kind::Builtin, "cd"},
      {"exec top", Kind::Builtin, "exec"},
      {"'cd' x", Kind::Program, "cd"},
      {"LESS=-R less file", Kind::Program, "less"},
      {"A=1 B=2 git status", Kind::Program, "git"},
      {"(uname -a; uptime) | less", Kind::Program, "uname"},
      {"df -h|less", Kind::Program, "df"},
      {"ls>out", Kind::Program, "ls"},
      {"*.sh", Kind::ShellDecides, "*.sh"},
      {"`which top`", Kind::ShellDecides, "`which"},
      {"'open", Kind::ShellDecides, "'open"},
      {"C:\\APPS\\EDIT.EXE NOTES.TXT", Kind::Program, "C:\\APPS\\EDIT.EXE"},
      {"", Kind::Program, ""},
  };
  for (const Case& c : cases) {
    const kv::platform::LaunchWord w = kv::platform::launch_word(c.path, "/home/u");
    EXPECT_EQ(w.kind, c.kind) << c.path;
    EXPECT_EQ(w.word, c.word) << c.path;
  }
}

TEST(MenuLogic, SettingsAreOnOnlyForTheirValue) {
  struct Case { const char* v; bool on; } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true},
                                                     {"yes", false}, {"1 ", false}};
  for (const Case& c : cases) {
    const kv::MenuSettings s = kv::menu_settings_of(c.v, c.v, nullptr, c.v, c.v);
    EXPECT_EQ(s.digits, c.on) << (c.v ? c.v : "unset");
    EXPECT_EQ(s.keep_bar, c.on);
    EXPECT_EQ(s.locked, c.on);
    EXPECT_EQ(s.cp437_input, c.on);
  }
  for (const char* find : {"path", "home", "", "PATH", "1"})
    EXPECT_EQ(kv::menu_settings_of(nullptr, nullptr, find, nullptr, nullptr).find_path,
              std::string_view(find) == "path") << find;
}

}  // namespace
