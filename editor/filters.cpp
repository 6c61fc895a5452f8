// The input filters of the editor's prompts: a framed text box below the
// panel, printable characters up to a maximum, Backspace and Left arrow
// to erase, F1 for the editor help, Enter and Esc to finish.
#include "common/console.h"
#include "editor/edit_logic.h"
#include "editor/edit_screen.h"
#include "editor/edit_texts.h"
#include "editor/editor.h"
#include "menu/draw.h"
#include "menu/settings.h"
#include "menu/windows.h"

namespace kv {

namespace {

using edlogic::input_col;
using edlogic::input_row;
using namespace edtext;

// Scan codes the filters act on.
namespace scan = platform::scan;

// The help window of the editor.
constexpr int help_flag = 1;

enum class EmptyEnter { WrongInput, Cycle4, Abort };

// What sets the three filters apart.
struct FilterKind {
  int box_width;     // width of the horizontal lines (the inside)
  bool two_rows;     // input on rows 19 and 20 without side lines
  int up_row, up_col;  // the up arrow under the last input position
  std::string_view esc_text;
  EmptyEnter empty_enter;
};

constexpr FilterKind kShort{30, false, 20, 4, "", EmptyEnter::WrongInput};
constexpr FilterKind kName{40, false, 20, 37, kAbort, EmptyEnter::Cycle4};
constexpr FilterKind kPath{78, true, 21, 46, kAbort, EmptyEnter::Abort};

void draw_text_box(const FilterKind& f) {
  put_text(kTypeHere, kPlain, 0, 16);
  put_text(kKeysHere, kPlain, 0, 17);
  const int right = f.box_width + 1;
  if (f.two_rows) {
    // Two full input rows, no side lines.
    draw_box(18, 0, 21, right, kGray, kGrayLine);
    put_run(' ', kGray, 0, 19, 80);
    put_run(' ', kGray, 0, 20, 80);
  } else {
    draw_box(18, 0, 20, right, kGray, kGrayLine);
  }
  ScreenPutChar(kArrowDown, kGray, 1, 18);
  ScreenPutChar(kArrowUp, kGray, f.up_col, f.up_row);
}

void cursor_at(int position) { ScreenSetCursor(input_row(position), input_col(position)); }

int run_filter(const FilterKind& f, int max, char* buf) {
  const bool cp437 = menu_settings().cp437_input;
  int len_cnt = 0;
  _setcursortype(kNormalCursor);
  draw_text_box(f);
  cursor_at(1);
  for (;;) {
    int key_scan = 0;
    int key_ascii = 0;
    if (_conio_kbhit()) {
      REGS r{};
      r.h.ah = 0;
      int86(kKeyboardService, r);
      key_scan = r.h.ah;
      key_ascii = r.h.al;
    }
    const edlogic::TypedKey typed = edlogic::typed_key(key_scan, key_ascii, cp437, len_cnt >= max);
    if (typed == edlogic::TypedKey::Refuse) beep(880, 20);
    if (typed == edlogic::TypedKey::Store) {
      const int p = len_cnt + 1;
      ScreenPutChar(key_ascii, kGray, input_col(p), input_row(p));
      buf[len_cnt] = static_cast<char>(key_ascii);
      ++len_cnt;
      cursor_at(len_cnt + 1);
    }
    if ((key_scan == scan::kBackspace || key_scan == scan::kLeft) && len_cnt > 0) {
      --len_cnt;
      const int p = len_cnt + 1;
      cursor_at(p);
      ScreenPutChar(' ', kGray, input_col(p), input_row(p));
      buf[len_cnt] = '\0';
    }
    if (key_scan == scan::kEsc) {
      edlogic::store_text(buf, f.esc_text);
      _setcursortype(kNoCursor);
      return 0;
    }
    if (key_scan == scan::kEnter) {
      if (len_cnt > 0) {
        buf[len_cnt] = '\0';
        _setcursortype(kNoCursor);
        return len_cnt;
      }
      switch (f.empty_enter) {
        case EmptyEnter::WrongInput:
          _setcursortype(kNoCursor);
          Err_Handler(kErrInput);
          _setcursortype(kNormalCursor);
          cursor_at(1);
          break;
        case EmptyEnter::Cycle4:
          edlogic::store_text(buf, kCycle4);
          _setcursortype(kNoCursor);
          return 0;
        case EmptyEnter::Abort:
          edlogic::store_text(buf, kAbort);
          _setcursortype(kNoCursor);
          return 0;
      }
    }
    if (key_scan == scan::kF1) {
      _setcursortype(kNoCursor);
      Accs_Help(help_flag);
      _setcursortype(kNormalCursor);
      cursor_at(len_cnt + 1);
    }
  }
}

}  // namespace

int filt_inpt(int ch_cnt, char* ch_buf) { return run_filter(kShort, ch_cnt, ch_buf); }
int filt_inptA(int ch_cnt2, char* ch_buf2) { return run_filter(kName, ch_cnt2, ch_buf2); }
int filt_inptA4(int ch_cnt2, char* ch_buf2) { return run_filter(kPath, ch_cnt2, ch_buf2); }

}  // namespace kv
