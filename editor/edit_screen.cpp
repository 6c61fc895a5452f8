// Drawing helpers shared by the editor's screens.
#include "editor/edit_screen.h"

#include <string>

#include "common/console.h"
#include "editor/edit_texts.h"

namespace kv::edscreen {

SavedScreen::SavedScreen()
    : cells_(static_cast<std::size_t>(ScreenRows()) * ScreenCols() * 2) {
  ScreenRetrieve(cells_.data());
}

void SavedScreen::put_back() const { ScreenUpdate(cells_.data()); }

void put_run(int row, int col, unsigned char ch, int attr, int count) {
  ScreenSetCursor(row, col);
  REGS r{};
  r.h.ah = 9;
  r.h.al = ch;
  r.h.bh = 0;
  r.h.bl = static_cast<std::uint8_t>(attr);
  r.x.cx = static_cast<std::uint16_t>(count);
  int86(kVideoService, r);
}

void put_text(int row, int col, int attr, std::string_view text) {
  // The console takes zero-terminated texts.
  const std::string s(text);
  ScreenPutString(s.c_str(), attr, col, row);
}

void clear_prompt(int width) {
  const std::string blanks(static_cast<std::size_t>(width), ' ');
  for (int row = 15; row <= 22; ++row) ScreenPutString(blanks.c_str(), edtext::kPlain, 0, row);
}

void beep(int hz, unsigned ms) {
  sound(hz);
  delay(ms);
  sound(0);
}

void wait_esc() {
  while (getkey() != kKeyEsc) {
  }
}

}  // namespace kv::edscreen
