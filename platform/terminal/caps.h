// What the terminal can do, from its terminfo entry (as curses programs
// learn it): whether it can place the cursor at all, and which of the
// modes it has.  The sequences written stay the ECMA-48 ones; the entry
// only says which of them the terminal knows.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/terminal/modes.h"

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
};

// Reads the entry for `name` from the terminfo database (libtinfo).
TermInfo terminfo_entry(const std::string& name);

// Whether the screen can be drawn, and if not why.
enum class Drawable : std::uint8_t { Yes, NotATerminal, NoName, NotInTerminfo, NoCursorAddressing };

struct TermAbilities {
  Drawable drawable = Drawable::Yes;
  TermCaps modes{};
  bool colour = true;  // 8 colours or more; else the screen shows in reverse video
  bool bce = false;    // a repaint may clear in the screen's colours
  bool ech = false;
  bool rep = false;    // a run of one character may be sent as one and a count
};

// What a terminal of this name with this entry can do; `out_tty` whether
// standard output is a terminal at all.  The Linux console's mouse (it
// reports only in the old X10 form, through gpm) is not used.
TermAbilities term_abilities(std::string_view name, const TermInfo& info, bool out_tty);

// What a terminal of this name can do, its entry read from the database.
TermCaps term_caps(std::string_view name);

// The one line a program that cannot draw its screen writes to the error
// stream (without the line end).
std::string cannot_draw_text(std::string_view program, std::string_view term_name, Drawable why);

}  // namespace kv::platform
