#include "platform/terminal/output.h"

#include <optional>

#include "platform/files/trace.h"

namespace kv::platform {

std::string Output::bytes_to(const TermModes& want) {
  std::string s = mode_bytes(modes_, want, cursor_reset);
  modes_ = modes_after(modes_, want);
  if (!s.empty() && trace_on()) trace_note("modes: " + modes_text(modes_));
  return s;
}

bool Output::frame(Display& display, ScreenImage& img, int rows, int cols, bool fit, const RenderStyle& style) {
  if (!fit) {
    if (const std::optional<std::string> note = display.notice(cols)) {
      TermModes hidden = kAnyModes;
      hidden.cursor_visible = Flag::Off;
      add(kSgrReset);
      to(hidden);
      add(kHomeAndClear);
      add(*note);
    }
    return false;
  }
  const std::string f = display.draw(img, rows, cols, style);
  add(f);
  // The frames own the cursor's visibility on this screen.
  modes_.cursor_visible = display.cursor_visible() ? Flag::On : Flag::Off;
  return !f.empty();
}

}  // namespace kv::platform
