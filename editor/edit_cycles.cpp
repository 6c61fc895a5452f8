// Edit cycles 2 to 4: pick an item of a listing, then its screen name and
// its path data.  Each cycle draws its panel over the editor screen and
// gives the screen of its caller back when it returns.
#include <cstdio>

#include "common/console.h"
#include "editor/edit_logic.h"
#include "editor/edit_screen.h"
#include "editor/edit_texts.h"
#include "editor/editor.h"
#include "menu/draw.h"
#include "menu/items.h"
#include "menu/windows.h"

namespace kv {

namespace {

using namespace edtext;
using edlogic::FieldCommand;

template <std::size_t N>
void draw_panel(const std::array<Placed, N>& panel) {
  for (const auto& p : panel) put_text(p.text, p.attr, p.col, p.row);
}

// Row 12 of cycles 2 to 4: the active line, the listing's accessor and the
// item number (none yet in cycle 2).
void draw_active_line(char sel, int item) {
  const int l = edlogic::listing_number(sel);
  put_text(kActiveLine, kActive, 6, 12);
  // Cycles 3 and 4 put the last name two columns further left.
  const int col = (item > 0 && l == 3) ? 37 : 39;
  put_text(kListingNames[static_cast<std::size_t>(l)], kActive, col, 12);
  if (item > 0) {
    char label[24];
    std::snprintf(label, sizeof label, "Item No.# = %d", item);
    put_text(label, kActive, 56, 12);
  } else {
    put_text(kItemNoLabel, kActive, 56, 12);
  }
}

// The notice after a deletion: wait for Esc, then back to the prompt.
void deletion_notice(std::string_view notice) {
  beep(700, 30);
  put_text(notice, kPlain, 0, 17);
  wait_esc();
}

// What sets the screen name of cycle 3 and the path data of cycle 4 apart.
struct Field {
  int (*read)(int, char*);  // the input filter
  int max_len;
  FieldCommand (*command)(std::string_view);
  std::string_view deleted;  // what DELETE stores
  int cleared_width;         // of the prompt's rows, cleared before the notice
  std::string_view notice;   // after a deletion
};
constexpr Field kNameField = {filt_inptA, 37, edlogic::name_command, kDeletedName, 78, kNameDeleted};
constexpr Field kPathField = {filt_inptA4, 126, edlogic::path_command, kDeletedPath, 80, kPathDeleted};

// How the prompt of a field was left: by ABORT, by CYCLE4, or by a text
// (Text), which is then in the slot; and how often DELETE was given.
struct FieldEdit {
  FieldCommand end;
  int deletions;
};

// The prompt of a field, again and again until the user leaves it: a
// deletion stores the marker, shows the notice and asks again.
FieldEdit edit_field(const Field& f, char** ar_ptr, int index) {
  char* const slot = ar_ptr[index];
  FieldEdit edit{FieldCommand::Abort, 0};
  char text[128] = {};
  for (;;) {
    edscreen::clear_prompt();
    f.read(f.max_len, text);
    edit.end = f.command(text);
    if (edit.end == FieldCommand::Abort || edit.end == FieldCommand::Cycle4) return edit;
    if (edit.end == FieldCommand::Delete) {
      edlogic::store_text(slot, f.deleted);
      itm_changed.set(static_cast<std::size_t>(index));
      ++edit.deletions;
      edscreen::clear_prompt(f.cleared_width);
      deletion_notice(f.notice);
      continue;
    }
    edlogic::store_text(slot, text);
    itm_changed.set(static_cast<std::size_t>(index));
    return edit;
  }
}

}  // namespace

int Edit_Cycl_HndlA(char** ar_ptr, char* buf, char sel) {
  const SavedScreen saved;
  draw_panel(kPanel2);
  draw_active_line(sel, 0);
  int total_flags = 0;
  char text[128] = {};
  for (;;) {
    edscreen::clear_prompt();
    filt_inpt(2, text);
    const auto choice = edlogic::item_choice(text);
    if (choice == edlogic::ItemChoice::Leave) break;
    if (choice == edlogic::ItemChoice::Wrong) {
      Err_Handler(kErrInput);
      continue;
    }
    total_flags += Edit_Cycl_HndlB(ar_ptr, buf, sel, text[0]);
  }
  saved.put_back();
  return total_flags;
}

int Edit_Cycl_HndlB(char** ar_ptr, char* buf, char sel, char selb) {
  const SavedScreen saved;
  const int item = selb - '0';
  draw_panel(kPanel3);
  draw_active_line(sel, item);
  const FieldEdit edit = edit_field(kNameField, ar_ptr, edlogic::listing_name_index(sel, item));
  int save_flag2 = edit.deletions;
  // Cycle 4 follows a name stored, and CYCLE4.
  if (edit.end == FieldCommand::Text) save_flag2 += 1 + Edit_Cycl_HndlC(ar_ptr, buf, sel, selb);
  if (edit.end == FieldCommand::Cycle4) save_flag2 += Edit_Cycl_HndlC(ar_ptr, buf, sel, selb);
  saved.put_back();
  return save_flag2;
}

int Edit_Cycl_HndlC(char** ar_ptr, char* /*buf*/, char sel, char seld) {
  const SavedScreen saved;
  const int item = seld - '0';
  draw_panel(kPanel4);
  draw_active_line(sel, item);
  const FieldEdit edit = edit_field(kPathField, ar_ptr, edlogic::listing_path_index(sel, item));
  int s_flag = edit.deletions > 0 ? 1 : 0;
  if (edit.end == FieldCommand::Text) ++s_flag;
  saved.put_back();
  return s_flag;
}

}  // namespace kv
