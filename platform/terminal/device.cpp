#include "platform/terminal/device.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/terminal/charset.h"

namespace kv::platform {

std::uint64_t output_terminal() {
  struct stat st {};
  if (::isatty(1) == 1 && ::fstat(1, &st) == 0) return static_cast<std::uint64_t>(st.st_rdev);
  return 0;
}

const ThisTerminal& this_terminal() {
  static const ThisTerminal t = [] {
    const char* term = std::getenv("TERM");
    ThisTerminal r{term ? term : "", {}, {}};
    const bool out_tty = ::isatty(1) == 1;
    // Started by a program of ours: the entry as that one read it.
    if (out_tty && !SharedImage::handed_down_terminfo(r.name, r.info)) r.info = terminfo_entry(r.name);
    r.abilities = term_abilities(r.name, r.info, out_tty, term_env());
    return r;
  }();
  return t;
}

Device::Device() : image(output_terminal()) {
  parent = ::getppid();
  const TermAbilities& a = this_terminal().abilities;
  esc = a.drawable == Drawable::Yes;
  caps = a.modes;
  style = RenderStyle{locale_charset(), a.colour, a.bce, a.ech, a.rep, a.palette, a.line_set, a.erase_bright, a.moves};
  image.hand_down_terminfo(this_terminal().name, this_terminal().info);
  out.cursor_reset = a.cursor_reset;
  alt_reentry_clears = a.alt_reentry_clears;
  clear_on_leaving = a.clear_on_leaving;
  min_rows = fewest_rows(std::getenv(kRowsVar));
  out.resting = cursor_rests(std::getenv(kCursorVar));
  display.set_rows_needed(min_rows);
  // No alternate screen to give the user's screen back: the console's
  // own, where it can be read.
  if (esc && !caps.alt_screen && !image.inherited()) console.save(output_terminal());
  lines.setup(esc, style);
}

bool Device::draw() {
  if (!esc || !text_mode()) return false;
  return out.frame(display, img(), rows, cols, size_fits(), style);
}

void Device::switch_screen(int from, int to) {
  if (from != kModeText3 && to == kModeText3) {
    out.to(text_modes());
    return;
  }
  if (from != kModeText3 || to == kModeText3) return;
  out.add(kSgrReset);
  if (clear_on_leaving) out.add(kHomeAndClear);
  out.to(line_modes());
  // Without an alternate screen the user's screen is gone: the console's
  // as it was saved, else a clean one.
  if (!caps.alt_screen && console.saved()) {
    send();
    console.restore();
  } else if (!caps.alt_screen) {
    out.add(kHomeAndClear);
  }
}

void Device::send() {
  if (!out.empty()) write(out.take());
}

void Device::write(std::string_view s) {
  if (!tty.write_all(s)) cut_ = true;
}

std::string Device::normal_set() const {
  std::string s(kLineDrawingOut);
  if (style.line_set.out != kLineDrawingOut) s += style.line_set.out;
  return s;
}

std::string Device::plain_screen_text() {
  return style.charset == Charset::Utf8 ? image_plain_text(img()) : ascii_text(image_plain_text(img()));
}

}  // namespace kv::platform
