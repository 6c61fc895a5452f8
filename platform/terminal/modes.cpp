// The terminal's modes as one record, and the bytes between two of them.
#include "platform/terminal/modes.h"

namespace kv::platform {

namespace {

template <typename T>
bool changes(T has, T want) {
  return want != T::Any && has != want;
}

template <typename T>
T after(T has, T want) {
  return want == T::Any ? has : want;
}

// Leaving the alternate screen puts back the cursor saved on entry, which
// on some terminals (libvterm) holds its shape and visibility too: after a
// switch of screens those two are not known.
TermModes switched(TermModes has, const TermModes& want) {
  if (changes(has.alt_screen, want.alt_screen)) {
    has.cursor_shape = CursorShape::Any;
    has.cursor_visible = Flag::Any;
  }
  return has;
}

}  // namespace

TermModes within(const TermCaps& caps, TermModes want) {
  if (!caps.alt_screen) want.alt_screen = Flag::Any;
  if (!caps.cursor_shape) want.cursor_shape = CursorShape::Any;
  if (!caps.mouse) want.mouse = Flag::Any;
  return want;
}

std::string mode_bytes(const TermModes& has_before, const TermModes& want) {
  std::string out;
  if (changes(has_before.alt_screen, want.alt_screen)) {
    if (want.alt_screen == Flag::Off)
      out += seq::kAltScreenLeave;
    else
      out += has_before.alt_screen == Flag::Any ? seq::kAltScreenReenter : seq::kAltScreenEnter;
  }
  const TermModes has = switched(has_before, want);
  if (changes(has.mouse, want.mouse)) out += want.mouse == Flag::On ? seq::kMouseOn : seq::kMouseOff;
  if (changes(has.autowrap, want.autowrap))
    out += want.autowrap == Flag::On ? seq::kAutowrapOn : seq::kAutowrapOff;
  if (changes(has.cursor_shape, want.cursor_shape))
    out += want.cursor_shape == CursorShape::Underline ? seq::kCursorShapeUnderline : seq::kCursorShapeDefault;
  if (changes(has.cursor_visible, want.cursor_visible))
    out += want.cursor_visible == Flag::On ? seq::kCursorShow : seq::kCursorHide;
  return out;
}

TermModes modes_after(const TermModes& has_before, const TermModes& want) {
  const TermModes has = switched(has_before, want);
  TermModes t;
  t.alt_screen = after(has.alt_screen, want.alt_screen);
  t.autowrap = after(has.autowrap, want.autowrap);
  t.cursor_shape = after(has.cursor_shape, want.cursor_shape);
  t.cursor_visible = after(has.cursor_visible, want.cursor_visible);
  t.mouse = after(has.mouse, want.mouse);
  return t;
}

std::string modes_text(const TermModes& m) {
  const auto flag = [](Flag f) { return f == Flag::On ? "on" : f == Flag::Off ? "off" : "any"; };
  const char* shape = m.cursor_shape == CursorShape::Default     ? "default"
                      : m.cursor_shape == CursorShape::Underline ? "underline"
                                                                 : "any";
  return std::string("alt ") + flag(m.alt_screen) + ", wrap " + flag(m.autowrap) + ", cursor " + shape +
         ", visible " + flag(m.cursor_visible) + ", mouse " + flag(m.mouse);
}

TermModes text_screen_modes(const TermCaps& caps, bool mouse) {
  TermModes m;
  m.alt_screen = Flag::On;
  m.autowrap = Flag::Off;
  m.cursor_shape = CursorShape::Underline;
  m.cursor_visible = Flag::Any;
  m.mouse = mouse ? Flag::On : Flag::Off;
  return within(caps, m);
}

TermModes line_screen_modes(const TermCaps& caps, bool mouse) {
  TermModes m = kShellModes;
  m.mouse = mouse ? Flag::On : Flag::Off;
  return within(caps, m);
}

TermModes found_modes(const TermCaps& caps, bool leave_alt) {
  TermModes m = kShellModes;
  m.alt_screen = leave_alt ? Flag::Off : Flag::Any;
  return within(caps, m);
}

}  // namespace kv::platform
