// The accessor menu shared by the four menu programs: parameter set,
// program-wide state and the routines of the menu screen and its loop.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

// What sets one accessor apart from the others.  Each menu program has a
// source of its own here that holds its set as data (korvan1.cpp ...).
struct AccessorParams {
  std::string_view code;        // own accessor code
  char listing;                 // listing letter in the editor, 'A'..'D'
  int slot_base;                // first name slot; paths start at base + 28
  std::string_view title;       // menu title, 62 characters
  std::string_view caption;     // selection caption, 26 characters
  std::string_view itm8;        // first EXIT line, 37 characters
  std::string_view itm9;        // second EXIT line, 37 characters
  std::string_view exit1_code;  // code the first EXIT line leads to
  std::string_view exit2_token; // quit token or own return token
  // Screen colours.
  std::uint8_t frame, backdrop, version_tag, title_box, caption_colour,
      help_tag, credit, field, number, item, exit;
  int max_args;                 // largest argument count, program name included
  bool has_clock;               // clock line, field, F4 tag and F4 key
  bool flush_std_at_start;      // standard output and input flushed at start
  int help_flag;                // argument of Accs_Help for F1
};

// The fixed widths of the screen texts; each program checks its set.
constexpr bool params_fit(const AccessorParams& p) {
  return p.code.size() == 8 && p.title.size() == 62 && p.caption.size() == 26 &&
         p.itm8.size() == 37 && p.itm9.size() == 37 && p.slot_base % 7 == 0 &&
         p.slot_base >= 0 && p.slot_base <= 21 && (p.max_args == 2 || p.max_args == 3);
}

// The four accessors' parameter sets, one source each (korvan1.cpp ...).
extern const AccessorParams kMainAccessor;
extern const AccessorParams kSub1Accessor;
extern const AccessorParams kSub2Accessor;
extern const AccessorParams kSub3Accessor;

// The running program's parameter set (set by accessor_main; tests set it).
const AccessorParams& params();
void set_params(const AccessorParams& p);

// The two values of the event loop's run flag and of the clock switch.
constexpr int kOn = 1;
constexpr int kOff = 0;

// The menu lines: rows 9..15 the seven items, 16 and 17 the EXIT lines.
constexpr int kFirstRow = 9;
constexpr int kLastItemRow = 15;
constexpr int kExit1Row = 16;
constexpr int kExit2Row = 17;

// Column of every menu text, and so the bar's first column.
constexpr int cur_xbase = 25;

// The menu's state, shared by its routines.  The bar starts on line 1.
struct MenuState {
  int cur_ybase = kFirstRow;  // row of the selection bar, 9..17
  int itm_sbcrp = 0;          // item table index of the name under the bar,
  int pat_sbcrp = 28;         // and of its path (menu_line)
  char Itm_8[38] = "";        // the EXIT lines' texts, from the parameter set
  char Itm_9[38] = "";
  int LoadExeReady = kOn;     // the event loop runs until a launch clears it
};
extern MenuState menu;

// Item table indexes of the name and the path that belong to the line on
// `row`; the EXIT lines hold the slot base again.
struct MenuLine {
  int itm;
  int pat;
};
constexpr MenuLine menu_line(int row, int base) {
  int off = row <= kLastItemRow ? row - kFirstRow : 0;
  return {base + off, base + 28 + off};
}
// Bar moves, with wrap-around at both ends.
constexpr int row_below(int row) { return row == kExit2Row ? kFirstRow : row + 1; }
constexpr int row_above(int row) { return row == kFirstRow ? kExit2Row : row - 1; }

// What a left click at a 0-based row and half-column does.
enum class Click { None, Launch, MoveBar };
constexpr Click click_action(int row, int half_col, int bar_row) {
  if (half_col < 8 || half_col > 30) return Click::None;
  if (row == bar_row) return Click::Launch;
  if (row >= kFirstRow && row <= kExit2Row) return Click::MoveBar;
  return Click::None;
}

// KORVANE_DIGITS: what a key does with the bar on `bar_row`.  A digit 1
// to 9 names a line: one the bar is not on gets the bar, the bar's own is
// started, as a click does.
struct DigitMove {
  Click action;
  int row;
};
constexpr DigitMove digit_action(int key, int bar_row) {
  if (key < '1' || key > '9') return {Click::None, bar_row};
  const int row = kFirstRow + key - '1';
  return {row == bar_row ? Click::Launch : Click::MoveBar, row};
}

// KORVANE_KEEP_BAR: the item line (9..15) of this accessor, slot base
// `base`, whose path data is `command`; the first such line, and line 1
// when none is.
int kept_bar_row(char** ar_ptr, int base, std::string_view command);

// The request text of the line under the bar: its command part (the
// item's whole path data, the first EXIT line's target code or the second
// EXIT line's token).
std::string_view launch_command(int row, const char* path, const AccessorParams& p);
// The program file an item's path data names: cut at its first blank,
// unless the blank is the first character.  At most 129 characters.
std::string program_file(std::string_view path);

void Set_screen(char** ar_ptr);
// The texts of the nine menu lines in their colours, then the bar on its
// line; Set_screen and the editor's return draw them.
void draw_menu_lines(char** ar_ptr);
void Dwn_Arrow(char** ar_ptr);
void Up_Arrow(char** ar_ptr);
// The bar moved line by line to `row` (9..17), the pointer hidden meanwhile.
void bar_to(char** ar_ptr, int row);
// What a click or a digit key decided, done for the line on `row`.
void line_action(Click action, int row, char** ar_ptr);
// The bar on `row` and the table indexes that follow it, nothing drawn.
void bar_on(int row);
void Mouse_Ev_Hndle(char** ar_ptr);
void Enter_Key(char** ar_ptr);
// KORVANE_QUIT_KEY: the quit request written, as the main menu's last
// EXIT line writes it, and the menu ends.
void Quit_Key();

// The accessor editor (Ctrl-E), which only the main accessor's program
// links in.
using Editor = void (*)(char** ar_ptr, char* buf);

// The whole program: start-up, event loop and shutdown.  Returns the exit
// status (0 on every path).
int accessor_main(int argc, char** argv, const AccessorParams& p, Editor editor = nullptr);

}  // namespace kv
