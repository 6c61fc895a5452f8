// The terminal's modes beyond the screen's cells: which screen shows,
// autowrap, the cursor's shape and visibility, mouse reporting.  One
// record for what the terminal has and what is wanted, and the bytes from
// one to the other.  Pure: it touches no terminal, so it tests without one.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kv::platform {

// Any: in what the terminal has, it may be either (a child or a stop came
// between); in what is wanted, either will do (another part owns it, or
// the terminal cannot do it).
enum class Flag : std::uint8_t { Off, On, Any };
enum class CursorShape : std::uint8_t { Default, Underline, Any };

struct TermModes {
  Flag alt_screen = Flag::Off;
  Flag autowrap = Flag::On;
  CursorShape cursor_shape = CursorShape::Default;  // the user's own, or the PC's underline
  Flag cursor_visible = Flag::On;
  Flag mouse = Flag::Off;  // press, release and motion reports, SGR form
  bool operator==(const TermModes& o) const {
    return alt_screen == o.alt_screen && autowrap == o.autowrap && cursor_shape == o.cursor_shape &&
           cursor_visible == o.cursor_visible && mouse == o.mouse;
  }
  bool operator!=(const TermModes& o) const { return !(*this == o); }
};

// The terminal as a shell leaves it.
constexpr TermModes kShellModes{};
// Unknown, or (wanted) nothing to change.
constexpr TermModes kAnyModes{Flag::Any, Flag::Any, CursorShape::Any, Flag::Any, Flag::Any};

// What the terminal can do (platform/terminal/caps.h asks its terminfo
// entry).  Modes it lacks are never asked for.
struct TermCaps {
  bool alt_screen = true;
  bool cursor_shape = true;
  bool mouse = true;
};

// `want` with what the terminal cannot do left as it is.
TermModes within(const TermCaps& caps, TermModes want);

namespace seq {
// 1049 saves the cursor and clears; 1047 switches without saving, so a
// cursor saved before stays saved.
constexpr std::string_view kAltScreenEnter = "\x1b[?1049h";
constexpr std::string_view kAltScreenReenter = "\x1b[?1047h";
// Left by both, whichever entered: a terminal that keeps the two modes
// apart (VTE, mlterm) has neither set after, and 1049 puts back the
// cursor saved on entry.
constexpr std::string_view kAltScreenLeave = "\x1b[?1047l\x1b[?1049l";
constexpr std::string_view kAutowrapOn = "\x1b[?7h";
constexpr std::string_view kAutowrapOff = "\x1b[?7l";
constexpr std::string_view kCursorShapeDefault = "\x1b[0 q";
constexpr std::string_view kCursorShapeUnderline = "\x1b[3 q";
constexpr std::string_view kCursorShow = "\x1b[?25h";
constexpr std::string_view kCursorHide = "\x1b[?25l";
constexpr std::string_view kMouseOn = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
constexpr std::string_view kMouseOff = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";
}  // namespace seq

// The bytes that take a terminal with modes `has` to `want`.  Only what
// differs is written; a mode the terminal may have either way is written
// whatever it is wanted as, and nothing for a mode wanted as Any.  The
// screen is switched first, so the other modes are set on the screen that
// stays; a switch makes the cursor's shape and visibility unknown (some
// terminals keep them with the cursor saved for the user's screen).
// Entered from Any, the alternate screen is entered again with the
// cursor saved before kept.  The user's cursor shape comes back through
// `shape_reset`, the terminal's own default shape.
std::string mode_bytes(const TermModes& has, const TermModes& want,
                       std::string_view shape_reset = seq::kCursorShapeDefault);

// What the terminal has after mode_bytes(has, want).
TermModes modes_after(const TermModes& has, const TermModes& want);

// The modes as a line of the trace: "alt on, wrap off, cursor underline,
// visible any, mouse off".
std::string modes_text(const TermModes& m);

// The modes each screen wants, within what the terminal can do; `mouse`
// whether mouse reports are wanted and can be had.
//
// The text screen: the alternate screen, autowrap off so the bottom-right
// cell never scrolls, the PC's underline cursor; the frames own the
// cursor's visibility.
TermModes text_screen_modes(const TermCaps& caps, bool mouse);
// The terminal's own screen (line mode), as a shell has it.
TermModes line_screen_modes(const TermCaps& caps, bool mouse);
// The terminal as the program found it, for a child, a stop or the end;
// the alternate screen left only when `leave_alt`.
TermModes found_modes(const TermCaps& caps, bool leave_alt);
// What a program of ours leaves when it ends on the text screen it was
// given: the screen still shown, the rest as a shell has it.
constexpr TermModes kLeftByOurs{Flag::On, Flag::On, CursorShape::Default, Flag::On, Flag::Off};

}  // namespace kv::platform
