// The accessor editor: edit cycle 1 picks a listing, the save question
// writes the item file, and the menu comes back with the new names.
#include "common/console.h"
#include "common/mouse.h"
#include "editor/edit_logic.h"
#include "editor/edit_screen.h"
#include "editor/edit_texts.h"
#include "editor/editor.h"
#include "menu/draw.h"
#include "menu/items.h"
#include "menu/menu.h"
#include "menu/windows.h"

namespace kv {

namespace {

using namespace edtext;

void draw_cycle1() {
  textcolor(LIGHTGRAY);
  textbackground(BLACK);
  ScreenClear();
  draw_box(0, 0, 14, 79, kFrame, kFrame);
  put_run(kUpperHalf, kShade, 1, 2, 78);
  put_run(kHorizontal, kFrame, 11, 4, 57);
  put_run(kHorizontal, kFrame, 1, 7, 78);
  for (const auto& p : kPanel1) put_text(p.text, p.attr, p.col, p.row);
}

// The save question: true for Y, false for N; other keys are ignored.
bool ask_save() {
  for (std::size_t i = 0; i < kSavePrompt.size(); ++i)
    put_text(kSavePrompt[i], kRed, kSaveCol, kSaveRow + static_cast<int>(i));
  _setcursortype(kNormalCursor);
  ScreenSetCursor(15, 60);
  beep(800, 30);
  int key = 0;
  do {
    key = getkey();
  } while (key != 'Y' && key != 'y' && key != 'N' && key != 'n');
  _setcursortype(kNoCursor);
  return key == 'Y' || key == 'y';
}

// The main accessor's seven item lines and the selection bar, drawn again
// over the restored menu.
void redraw_menu_lines(char** ar_ptr) {
  // A name may have become shorter: its old line is wiped first.
  for (int row = kFirstRow; row <= kLastItemRow; ++row)
    put_text(Itm_blnkE, params().item, cur_xbase, row);
  draw_menu_lines(ar_ptr);
}

// A save failed: the changes are still only in memory, so the next call
// asks again even if it changes nothing.
bool save_failed = false;

}  // namespace

void Accs_Edit(char** ar_ptr, char* buf) {
  mouse_xy_get();
  mouse_off();
  const SavedScreen menu_screen;
  // The prompt's first line, above the text box.
  CursorRestHere rest(16, 0);
  draw_cycle1();
  int save_flag = save_failed ? 1 : 0;
  char text[128] = {};
  for (;;) {
    edscreen::clear_prompt();
    filt_inpt(4, text);
    const auto pick = edlogic::listing_choice(text);
    if (pick.choice == edlogic::ListingChoice::Leave) break;
    if (pick.choice == edlogic::ListingChoice::Wrong) {
      Err_Handler(kErrInput);
      continue;
    }
    save_flag += Edit_Cycl_HndlA(ar_ptr, buf, pick.listing);
  }
  if (save_flag != 0 && ask_save()) {
    put_text(kUpdating, kBlinkGray, 37, 17);
    // The console sends what was drawn whenever it waits: a wait of no
    // time shows the notice before the disk work starts.
    delay(0);
    // On failure the file is as it was and the changes stay in memory:
    // the user is told why and goes back to the menu with them.
    const ItemSaveReport saved = Accs_Itm_Save_Changes(buf, itm_changed);
    save_failed = saved.result != ItemSave::Ok;
    if (save_failed) Save_Err_Handler(saved.error);
  }
  menu_screen.put_back();
  redraw_menu_lines(ar_ptr);
  _setcursortype(kNoCursor);
  mouse_xy_set();
  mouse_on();
}

}  // namespace kv
