// What the terminal can do, from its terminfo entry (as curses programs
// learn it): whether it can place the cursor at all, and which of the
// modes it has.  The sequences written stay the ECMA-48 ones; the entry
// only says which of them the terminal knows.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/terminal/charset.h"
#include "platform/terminal/modes.h"
#include "platform/terminal/render.h"

namespace kv::platform {

// The answers of one terminfo entry.
struct TermInfo {
  bool found = false;   // the entry is in the terminfo database
  bool cup = false;     // cursor addressing
  bool smcup = false;   // alternate screen in and out
  bool rmcup = false;
  bool ss = false;      // cursor shapes (DECSCUSR)
  bool kmous = false;   // mouse reports
  bool bce = false;     // erased cells take the colours set
  bool ech = false;     // erase characters in place
  bool rep = false;     // repeat the last character
  int colors = -1;      // -1: none said
  CursorMoves moves{};  // the relative moves it has in their ECMA-48 form
  bool rgb = false;     // direct colour (RGB, or tmux's Tc)
  // Strings (empty where the entry has none): the line-drawing set's
  // (enacs, smacs, rmacs, acsc) and the cursor's shape reset (Se).
  std::string enacs, smacs, rmacs, acsc, se;
};

// Reads the entry for `name` from the terminfo database (libtinfo).
TermInfo terminfo_entry(const std::string& name);

// The terminfo library's calls the query makes: the library linked
// (terminfo_linked.cpp), or, for the menus, to which the loader hands the
// entry down, loaded only when one started alone must read it
// (terminfo_loaded.cpp): linked, it would cost every start.  Null where
// the library cannot be had.
struct TinfoCalls {
  int (*setupterm)(const char* name, int fd, int* err);
  const char* (*tigetstr)(const char* cap);
  int (*tigetflag)(const char* cap);
  int (*tigetnum)(const char* cap);
  void* (*cur_term)();
  void* (*set_curterm)(void* term);
  int (*del_curterm)(void* term);
};
const TinfoCalls* tinfo_calls();

// Whether the screen can be drawn, and if not why.
enum class Drawable : std::uint8_t { Yes, NotATerminal, NoName, NotInTerminfo, NoCursorAddressing };

struct TermAbilities {
  Drawable drawable = Drawable::Yes;
  TermCaps modes{};
  bool colour = true;  // 8 colours or more; else the screen shows in reverse video
  Palette palette = Palette::Terminal;
  bool bce = false;    // a repaint may clear in the screen's colours
  bool ech = false;
  bool rep = false;    // a run of one character may be sent as one and a count
  CursorMoves moves{};
  bool erase_bright = true;  // erased cells keep a bright foreground (not on the Linux console)
  // The alternate screen entered again while it shows is cleared, as
  // xterm does; not inside tmux or GNU screen, which keep it as it is.
  bool alt_reentry_clears = true;
  LineSet line_set;    // where the locale is not UTF-8
  // The shape the terminal calls its default (not the entry's Se, which
  // for xterm is a steady block whatever the user had).
  std::string cursor_reset{seq::kCursorShapeDefault};
  // The text screen is cleared in the terminal's own colours before it is
  // left: GNU screen may have no alternate screen (altscreen off), and
  // there the PC's screen would stay under the shell's lines.
  bool clear_on_leaving = false;
};

// What the environment adds to the entry (each null when unset): STY
// (set inside GNU screen), COLORTERM, and the settings KORVANE_MOUSE
// and KORVANE_COLORS.
struct TermEnv {
  const char* sty = nullptr;
  const char* colorterm = nullptr;
  const char* mouse = nullptr;
  const char* colors = nullptr;
  const char* tmux = nullptr;  // TMUX, set inside tmux
};
TermEnv term_env();

// What a terminal of this name with this entry can do; `out_tty` whether
// standard output is a terminal at all.  The Linux console's mouse (it
// reports only in the old X10 form, through gpm) is not used, nor GNU
// screen's unless KORVANE_MOUSE=1: with mouse reports on, screen holds a
// lone Esc back until the next key.  The PC's own colours go out where
// the entry has 256 colours or more (direct colour where it or COLORTERM
// says so), unless KORVANE_COLORS=terminal.
TermAbilities term_abilities(std::string_view name, const TermInfo& info, bool out_tty, const TermEnv& env = {});

// The one line a program that cannot draw its screen writes to the error
// stream (without the line end).
std::string cannot_draw_text(std::string_view program, std::string_view term_name, Drawable why);

}  // namespace kv::platform
