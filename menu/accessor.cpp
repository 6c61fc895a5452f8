// Start-up, event loop and shutdown of an accessor program.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

#include "common/console.h"
#include "common/handoff.h"
#include "common/mouse.h"
#include "menu/clock.h"
#include "menu/items.h"
#include "menu/menu.h"
#include "menu/settings.h"
#include "platform/host/command.h"
#include "menu/windows.h"
#include "platform/host/process.h"

namespace kv {

namespace {

constexpr int kMouseWaitMs = 50;

// The argument checks; true when the program may run.
bool arguments_accepted(int argc, char** argv, const AccessorParams& p) {
  if (argc < 2 || argv[1] == nullptr || std::strlen(argv[1]) > 8) return false;
  if (argv[1][0] == '\0') return false;
  if (argc > p.max_args || argc <= 0) return false;
  char buf1[9];
  // A relay that fails leaves nothing to compare: taken as a mismatch.
  if (!arg_relay(argv[1], buf1, sizeof buf1) || p.code != buf1) return false;
  if (argc > 2 && arg_relay(argv[2], buf1, sizeof buf1) && strcasecmp(buf1, "OFF") == 0)
    clk_set = 0;
  return true;
}

// An EXIT text into its field, cut to the field if it were longer.
void copy_exit_text(char (&field)[38], std::string_view text) {
  const std::size_t n = std::min(text.size(), sizeof field - 1);
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

void pointer_hidden(void (*move)(char**), char** ar_ptr) {
  mouse_xy_get();
  mouse_off();
  move(ar_ptr);
  mouse_xy_set();
  mouse_on();
}

// KORVANE_HELP_KEY=?: `?` opens the help window as F1 does, where the
// terminal takes F1 for its own help.
bool question_opens_help() {
  const char* v = std::getenv("KORVANE_HELP_KEY");
  return v != nullptr && std::strcmp(v, "?") == 0;
}

// KORVANE_QUIT_KEY=F10: F10 asks whether to quit Korvane, and quits on Y.
constexpr int kKeyF10 = platform::extended_key(platform::scan::kF1 + 9);
bool f10_quits() {
  const char* v = std::getenv("KORVANE_QUIT_KEY");
  return v != nullptr && std::strcmp(v, "F10") == 0;
}

// KORVANE_DIGITS: a digit key moves the bar to its line, or starts the
// line the bar is on.  True when the key was one.
bool digit_key(int key, char** ar_ptr) {
  const DigitMove move = digit_action(key, menu.cur_ybase);
  line_action(move.action, move.row, ar_ptr);
  return move.action != Click::None;
}

void event_loop(char** ar_ptr, char* buf, const AccessorParams& p, Editor editor) {
  int presskey = 0;
  const bool help_on_question = question_opens_help();
  const bool quit_on_f10 = f10_quits();
  const MenuSettings& settings = menu_settings();
  while (menu.LoadExeReady != kOff) {
    if (_conio_kbhit()) presskey = getkey();
    if (presskey == '?' && help_on_question) presskey = kKeyF1;
    if (settings.digits && digit_key(presskey, ar_ptr)) presskey = 0;
    switch (presskey) {
      case kKeyUp: pointer_hidden(Up_Arrow, ar_ptr); presskey = 0; break;
      case kKeyDown: pointer_hidden(Dwn_Arrow, ar_ptr); presskey = 0; break;
      case kKeyEnter: Enter_Key(ar_ptr); presskey = 0; break;
      case kKeyCtrlE:
        if (editor && !settings.locked) {
          editor(ar_ptr, buf);
          presskey = 0;
        }
        break;
      case kKeyF1: Accs_Help(p.help_flag); presskey = 0; break;
      case kKeyF10:
        if (quit_on_f10) {
          if (Quit_Ask()) Quit_Key();
          presskey = 0;
        }
        break;
      case kKeyF4:
        if (p.has_clock) {
          clock_set();
          presskey = 0;
        }
        break;
      default: break;
    }
    if (mouse_btn_stas()) {
      delay(kMouseWaitMs);
      if (mouse_btn_rels()) Mouse_Ev_Hndle(ar_ptr);
    }
    if (p.has_clock) Accs_time_date();
  }
}

}  // namespace

int accessor_main(int argc, char** argv, const AccessorParams& p, Editor editor) {
  // A save over the file-size limit fails with its window, not the program.
  platform::ignore_file_size_signal();
  // The loader holds the terminal for the menu: once it is gone, the menu
  // ends as on a hang-up (the terminal given back, nothing saved that the
  // user did not confirm) instead of taking keys nobody meant for it.
  platform::hang_up_with_parent();
  // A menu that cannot be drawn says so and fails, so that the loader's
  // report follows once (a clock line written as text would repeat).
  if (const std::string why = console_cannot_draw(argc > 0 ? argv[0] : "Korvane"); !why.empty()) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  set_params(p);
  copy_exit_text(menu.Itm_8, p.itm8);
  copy_exit_text(menu.Itm_9, p.itm9);
  // The bar starts on line 1.
  bar_on(kFirstRow);
  // Without a clock nothing may draw one (the kind 3 window asks clk_set).
  clk_set = p.has_clock ? kOn : kOff;

  auto buf = std::make_unique<char[]>(kItemFileSize);
  char* ar_ptr[kItemTableSize];

  if (p.flush_std_at_start) std::fflush(stdout);
  if (!arguments_accepted(argc, argv, p)) {
    Err_Handler(kErrArgsOrItems);
    mouse_off();
    return 0;
  }
  // A locked session's home is the user's to write: no program is looked
  // for there, as the loader does not run one from there.
  if (menu_settings().locked) platform::set_current_dir_first(false);
  Accs_Itm_Load(buf.get(), ar_ptr);
  Accs_Itm_Tidy();
  // KORVANE_KEEP_BAR: back on the line whose program has just run.
  if (const char* ran = std::getenv(kBarCommandVar); ran && menu_settings().keep_bar)
    bar_on(kept_bar_row(ar_ptr, p.slot_base, ran));

  SavedConsole caller;
  caller.save();
  Mouse_init(0xFFFF, 0x4700);
  textmode(kModeText3);
  _setcursortype(kNoCursor);
  Set_screen(ar_ptr);
  if (p.has_clock) Accs_time_date();
  mouse_on();
  mouse_xy_set();
  gppconio_init();
  if (p.has_clock) Accs_time_date();

  event_loop(ar_ptr, buf.get(), p, editor);

  mouse_off();
  caller.restore();
  return 0;
}

}  // namespace kv
