// The menu screen and its selection bar.
#include <cstdio>
#include <string_view>

#include "common/console.h"
#include "common/mouse.h"
#include "menu/clock.h"
#include "menu/draw.h"
#include "menu/menu.h"

namespace kv {

namespace {

// Fixed texts and colours, the same in every accessor.
constexpr std::string_view kVersionTag = " Korvane Ver. 1.5.1 ";
constexpr std::string_view kF4Tag = " F4 Clock ON/OFF ";
constexpr std::string_view kF1Tag = " F1 Help ";
constexpr std::string_view kHintLine =
    " Use Up (\x18), And Down (\x19) Arrow Keys To Select, And Press Enter ";
constexpr std::string_view kCreditLine =
    " Korvane Accessor System - seven programs per menu, four menus in all ";
static_assert(kVersionTag.size() == 20 && kF4Tag.size() == 17 && kF1Tag.size() == 9);
static_assert(kHintLine.size() == 64 && kCreditLine.size() == 70);

constexpr int kTitleColour = 0x30;
constexpr int kMenuFrameColour = 0x0E;
constexpr int kHintColour = 0x30;
constexpr int kBarColour = 0x0B;
constexpr int kF4TagColour = 0x30;

constexpr int kShade = 0xB0;   // ░

// A run of one character and colour from (col, row) on.
void run(int ch, int attr, int col, int row, int count) {
  for (int i = 0; i < count; ++i) ScreenPutChar(ch, attr, col + i, row);
}

// A box line: left corner, a run of the fill, right corner.
void box_row(int left, int fill, int right, int attr, int col0, int col1, int row) {
  ScreenPutChar(left, attr, col0, row);
  run(fill, attr, col0 + 1, row, col1 - col0 - 1);
  ScreenPutChar(right, attr, col1, row);
}

// The text a menu line shows and its colour when not selected.
const char* line_text(char** ar_ptr, int row) {
  if (row == kExit1Row) return menu.Itm_8;
  if (row == kExit2Row) return menu.Itm_9;
  return ar_ptr[menu_line(row, params().slot_base).itm];
}

int line_colour(int row) { return row <= kLastItemRow ? params().item : params().exit; }

void put_line(char** ar_ptr, int row, int attr) {
  ScreenPutString(line_text(ar_ptr, row), attr, cur_xbase, row);
}

void move_bar(char** ar_ptr, int new_row) {
  put_line(ar_ptr, menu.cur_ybase, line_colour(menu.cur_ybase));
  bar_on(new_row);
  put_line(ar_ptr, new_row, kBarColour);
  if (params().has_clock) Accs_time_date();
}

}  // namespace

void Set_screen(char** ar_ptr) {
  const AccessorParams& p = params();
  // Outer frame over the backdrop; every cell is put, none written at the
  // cursor, so nothing scrolls.
  box_row(0xC9, 0xCD, 0xBB, p.frame, 0, 79, 0);
  for (int row = 1; row <= 23; ++row) {
    ScreenPutChar(0xBA, p.frame, 0, row);
    run(kShade, p.backdrop, 1, row, 78);
    ScreenPutChar(0xBA, p.frame, 79, row);
  }
  box_row(0xC8, 0xCD, 0xBC, p.frame, 0, 79, 24);
  put_text(kVersionTag, p.version_tag, 29, 0);
  // Title box.
  box_row(0xDA, 0xC4, 0xBF, p.title_box, 7, 72, 2);
  box_row(0xB3, ' ', 0xB3, p.title_box, 7, 72, 3);
  box_row(0xC0, 0xC4, 0xD9, p.title_box, 7, 72, 4);
  put_text(p.title, kTitleColour, 9, 3);
  // Menu box.
  box_row(0xDA, 0xC4, 0xBF, kMenuFrameColour, 7, 72, 7);
  for (int row = 8; row <= 18; ++row) box_row(0xB3, ' ', 0xB3, kMenuFrameColour, 7, 72, row);
  box_row(0xC0, 0xC4, 0xD9, kMenuFrameColour, 7, 72, 19);
  if (p.has_clock) {
    if (clk_set) draw_clock_field();
    put_text(kF4Tag, kF4TagColour, 41, 20);
  }
  put_text(p.caption, p.caption_colour, 26, 6);
  put_text(kF1Tag, p.help_tag, 64, 20);
  put_text(kHintLine, kHintColour, 8, 22);
  put_text(kCreditLine, p.credit, 5, 24);
  // Menu field, labels, names and EXIT lines.
  for (int row = 8; row <= 18; ++row) run(' ', p.field, 8, row, 64);
  for (int row = kFirstRow; row <= kExit2Row; ++row) {
    char label[16];
    std::snprintf(label, sizeof label, "[ %d ]..", row - kFirstRow + 1);
    ScreenPutString(label, p.number, 17, row);
  }
  draw_menu_lines(ar_ptr);
}

void draw_menu_lines(char** ar_ptr) {
  for (int row = kFirstRow; row <= kExit2Row; ++row) put_line(ar_ptr, row, line_colour(row));
  put_line(ar_ptr, menu.cur_ybase, kBarColour);
}

void Dwn_Arrow(char** ar_ptr) { move_bar(ar_ptr, row_below(menu.cur_ybase)); }

void Up_Arrow(char** ar_ptr) { move_bar(ar_ptr, row_above(menu.cur_ybase)); }

void bar_to(char** ar_ptr, int row) {
  mouse_xy_get();
  mouse_off();
  // Never wraps: only the steps towards the line.
  while (row < menu.cur_ybase) Up_Arrow(ar_ptr);
  while (row > menu.cur_ybase) Dwn_Arrow(ar_ptr);
  mouse_xy_set();
  mouse_on();
}

void Mouse_Ev_Hndle(char** ar_ptr) {
  int row = mouse_y_stas() - 1;
  int half_col = mouse_x_stas() - 1;
  line_action(click_action(row, half_col, menu.cur_ybase), row, ar_ptr);
}

void line_action(Click action, int row, char** ar_ptr) {
  switch (action) {
    case Click::Launch:
      Enter_Key(ar_ptr);
      break;
    case Click::MoveBar:
      bar_to(ar_ptr, row);
      break;
    case Click::None:
      break;
  }
}

void bar_on(int row) {
  menu.cur_ybase = row;
  ScreenRestCursor(row, cur_xbase);
  const MenuLine line = menu_line(row, params().slot_base);
  menu.itm_sbcrp = line.itm;
  menu.pat_sbcrp = line.pat;
}

}  // namespace kv
