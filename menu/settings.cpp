// The menus' settings.
#include "menu/settings.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "common/console.h"
#include "platform/files/errtext.h"
#include "platform/files/trace.h"

namespace kv {

namespace {

bool on(const char* v) { return v && std::string_view(v) == "1"; }

std::optional<MenuSettings>& current() {
  static std::optional<MenuSettings> s;
  return s;
}

}  // namespace

MenuSettings menu_settings_of(const char* digits, const char* keep_bar, const char* find,
                              const char* locked, const char* cp437_input) {
  MenuSettings s;
  s.digits = on(digits);
  s.keep_bar = on(keep_bar);
  s.find_path = find && std::string_view(find) == "path";
  s.locked = on(locked);
  s.cp437_input = on(cp437_input);
  return s;
}

const MenuSettings& menu_settings() {
  if (!current())
    current() = menu_settings_of(std::getenv("KORVANE_DIGITS"), std::getenv("KORVANE_KEEP_BAR"),
                                 std::getenv("KORVANE_FIND"), std::getenv("KORVANE_LOCKED"),
                                 std::getenv("KORVANE_CP437_INPUT"));
  return *current();
}

void set_menu_settings(const MenuSettings& s) { current() = s; }

void trace_and_print_note(const std::string_view line) {
  const char* trace = std::getenv("KORVANE_TRACE");
  if (!trace || !*trace) return;
  platform::trace_note(line);
  // A note may name a path from the item file or the environment.
  ErrorLine note("Korvane: " + platform::err_text(line));
  note.after_screen();
}

}  // namespace kv
