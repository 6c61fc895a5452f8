// Message and help windows of the accessors.  Each one is modal and closes
// only on Esc; the framed ones put the screen back as they found it.
#include "menu/windows.h"

#include <cstring>
#include <string>
#include <string_view>

#include "common/console.h"
#include "common/mouse.h"
#include "menu/clock.h"
#include "menu/draw.h"
#include "menu/menu.h"
#include "menu/settings.h"

namespace kv {

namespace {

constexpr int kLeftCol = 10;
constexpr int kRightCol = 69;
constexpr int kTopRow = 4;
constexpr int kBodyCol = 13;

constexpr int kMsgAttr = 0x70;      // black on light gray
constexpr int kMsgTitleAttr = 0x74; // red on light gray
constexpr int kHelpAttr = 0x71;     // blue on light gray

constexpr std::string_view kPressEsc = "Press Esc";

constexpr std::string_view kKind1Lines[] = {
    "File ... !!!  Error  !!! ... in Korvane Accessor System.",
    "Check the Korvane Files and Directory, and ensure they are correct.",
    "Read the Korvane.doc File for more detailed information ....",
    "Press Esc to continue.......",
};
constexpr std::string_view kKind2Lines[] = {
    "",
    "File ... !!!  Error  !!! ... in Korvane Accessor System.",
    "Use Kvloder.exe to run this program. Read the Korvane.doc file.",
    "Press Esc to continue.......",
};

struct MessageWindow {
  std::string_view title;
  std::string_view body[4];
  std::string_view prompt = kPressEsc;
};
constexpr MessageWindow kKind3 = {
    .title = "Accessor System File !! ERROR !!",
    .body = {"The Selected Item May Not Be Install in the Accessor. ",
             "Check Files And Directories To Ensure They Are Correct.",
             "Make Sure That All Application Program Start Up Files",
             "Are Located In Their Directories,  And Are Not Corrupt."}};
constexpr MessageWindow kKind4 = {
    .title = "Accessor Editor Data !! ERROR !!",
    .body = {"An Incorrect ( Data Cycle ) Has Been Entered. This Edit",
             "Cycle Must Be Done Over To Ensure That The Problem Is",
             "Corrected. Check Your Accessor's Documentation For More",
             "Details On The Function Of Edit Cycles."}};

// The failed save: row 9 is the system's text for the error.
constexpr int kWindowTextWidth = kRightCol - 1 - kBodyCol;  // 55, to column 67
constexpr MessageWindow kSaveFailed = {
    .title = "Accessor Editor Save !! ERROR !!",
    .body = {"The Accessor Menus Could Not Be Saved To Disk:",
             "",
             "The Menu File On Disk Is Unchanged. The Changes Are",
             "Kept: Press Ctrl-E, Then Esc, To Save Them Again."}};
static_assert(kSaveFailed.title.size() == kKind4.title.size());
constexpr MessageWindow kQuitQuestion = {
    .title = "Quit Korvane? (Y/N)",
    .body = {"Y leaves Korvane, as the last EXIT line of the main",
             "menu does. N or Esc goes back to the menu.", "", ""},
    .prompt = "Press Y or N"};
static_assert(kQuitQuestion.body[0].size() <= kWindowTextWidth);
static_assert(kSaveFailed.body[0].size() <= kWindowTextWidth &&
              kSaveFailed.body[2].size() <= kWindowTextWidth &&
              kSaveFailed.body[3].size() <= kWindowTextWidth);

struct HelpWindow {
  std::string_view title;
  int title_col;
  std::string_view body[10];  // rows 8 to 17; empty rows stay blank
  int press_esc_row;
};
constexpr HelpWindow kMenuHelp = {
    .title = "KORVANE ACCESSOR SYSTEM HELP INFORMATION",
    .title_col = 20,
    .body = {"To Select an item, use the up and down arrow keys to",
             "move the cursor bar to the desired item, then press",
             "the Enter key to activate. Mouse users, move the mouse",
             "pointer on the desired item, then press the left mouse",
             "button to activate. Many of the Acessor's items can be",
             "changed by use of the Korvane Accessor System Editor.",
             "For a better description on how to set up, and operate",
             "the Korvane Accessor System, see the Korvane.doc file.",
             "The file is normally located in the Korvane directory.",
             ""},
    .press_esc_row = 18};
// KORVANE_LOCKED: the menus are the administrator's, and say so.
constexpr HelpWindow kLockedMenuHelp = [] {
  HelpWindow w = kMenuHelp;
  w.body[4] = "button to activate. These menus are managed by the";
  w.body[5] = "administrator: the editor (Ctrl-E) is switched off.";
  return w;
}();
constexpr HelpWindow kEditorHelp = {
    .title = "KORVANE  ACCESSOR SYSTEM EDITOR HELP INFORMATION",
    .title_col = 16,
    .body = {"At Edit Cycle #1 Select an Operational file to edit.",
             "At Edit Cycle #2 Select an item ## on that Operational",
             "file to edit. At Edit Cycle #3 enter the selection",
             "window name for the item. This name will be displayed",
             "in the selection window. At Edit Cycle #4 enter the",
             "program path data for the item. The path data must",
             "comply with Dos rules. For a better description on how",
             "to set up and operate the Korvane Accessor System, see",
             "the Korvane.doc file. The file is normally located in",
             "the Korvane directory."},
    .press_esc_row = 19};

void save_pointer() {
  mouse_xy_get();
  mouse_off();
}

void restore_pointer() {
  mouse_xy_set();
  mouse_on();
}

// Polls the keyboard, dropping every key until Esc.
void poll_for_esc(bool with_clock) {
  int key = 0;
  while (key != kKeyEsc) {
    if (with_clock) Accs_time_date();
    if (_conio_kbhit()) key = getkey();
  }
}

template <std::size_t N>
void full_screen_message(const std::string_view (&lines)[N]) {
  save_pointer();
  textcolor(LIGHTGRAY);
  textbackground(BLACK);
  ScreenClear();
  ScreenSetCursor(2, 0);
  const CursorRestHere rest(2, 0);
  for (std::string_view line : lines) {
    std::string s(line);
    cprintf("%s\n\r", s.c_str());
  }
  poll_for_esc(false);
  restore_pointer();
}

// The framed window, its title centred (column 24 for the error windows').
int title_col(const MessageWindow& w) { return static_cast<int>(80 - w.title.size()) / 2; }

void draw_message(const MessageWindow& w) {
  draw_box(kTopRow, kLeftCol, 16, kRightCol, kMsgAttr, kMsgAttr);
  put_text(w.title, kMsgTitleAttr, title_col(w), 6);
  for (int i = 0; i < 4; ++i) put_text(w.body[i], kMsgAttr, kBodyCol, 8 + i);
  put_text(w.prompt, kMsgAttr, kBodyCol, 13);
}

void message_window(const MessageWindow& w, bool kind3) {
  if (kind3) save_pointer();
  const SavedScreen saved;
  const CursorRestHere rest(6, title_col(w));
  draw_message(w);
  beep(440, 50);
  if (kind3)
    poll_for_esc(params().has_clock);
  else
    wait_esc();
  saved.put_back();
  // Kind 3 leaves the pointer hidden: the item launch brings it back.
}

}  // namespace

void Err_Handler(int kind) {
  switch (kind) {
    case kErrLaunchFile: full_screen_message(kKind1Lines); break;
    case kErrArgsOrItems: full_screen_message(kKind2Lines); break;
    case kErrNoProgram: message_window(kKind3, true); break;
    case kErrInput: message_window(kKind4, false); break;
    default: break;  // no other kind exists
  }
}

void Save_Err_Handler(int sys_error) {
  MessageWindow w = kSaveFailed;
  std::string why = sys_error != 0 ? std::strerror(sys_error) : "Unknown error";
  why += '.';
  if (why.size() > kWindowTextWidth) why.resize(kWindowTextWidth);
  w.body[1] = why;
  message_window(w, false);
}

void Accs_Help(int help_flag) {
  if (help_flag != 0 && help_flag != 1) return;  // no other flag exists
  const HelpWindow& w = help_flag == 1 ? kEditorHelp : menu_settings().locked ? kLockedMenuHelp : kMenuHelp;
  if (help_flag == 0) save_pointer();
  const SavedScreen saved;
  const CursorRestHere rest(5, w.title_col);
  draw_box(kTopRow, kLeftCol, 20, kRightCol, kHelpAttr, kHelpAttr);
  put_text(w.title, kHelpAttr, w.title_col, 5);
  put_run(kUpperHalf, kHelpAttr, 15, 6, 50);
  for (int i = 0; i < 10; ++i) put_text(w.body[i], kMsgAttr, kBodyCol, 8 + i);
  put_text(kPressEsc, kMsgAttr, kBodyCol, w.press_esc_row);
  wait_esc();
  saved.put_back();
  if (help_flag == 0) restore_pointer();
}

bool Quit_Ask() {
  save_pointer();
  const SavedScreen saved;
  const CursorRestHere rest(6, title_col(kQuitQuestion));
  draw_message(kQuitQuestion);
  int key = 0;
  for (;;) {
    if (params().has_clock) Accs_time_date();
    if (!_conio_kbhit()) continue;
    key = getkey();
    if (key == 'Y' || key == 'y' || key == 'N' || key == 'n' || key == kKeyEsc) break;
  }
  saved.put_back();
  restore_pointer();
  return key == 'Y' || key == 'y';
}

}  // namespace kv
