// Settings of the menus that the korvane command switches on; unset, a
// menu behaves as it always has.  Read from the environment once.
#pragma once
#include <string_view>

namespace kv {

struct MenuSettings {
  bool digits = false;       // KORVANE_DIGITS=1: 1..9 move the bar, again starts
  bool keep_bar = false;     // KORVANE_KEEP_BAR=1: back on the line that ran
  bool find_path = false;    // KORVANE_FIND=path: programs found as the launch runs them
  bool locked = false;       // KORVANE_LOCKED=1: no editor
  bool cp437_input = false;  // KORVANE_CP437_INPUT=1: the editor takes CP437 letters
};

// The settings of these values (getenv's results, null when unset).
MenuSettings menu_settings_of(const char* digits, const char* keep_bar, const char* find,
                              const char* locked, const char* cp437_input);
// The running program's settings.
const MenuSettings& menu_settings();
// Tests set them.
void set_menu_settings(const MenuSettings& s);

// KORVANE_TRACE: a line in the trace file, and on the error stream after
// the screen when that is the terminal.
void trace_and_print_note(const std::string_view line);

}  // namespace kv
