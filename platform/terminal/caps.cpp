// The terminfo query and what follows from it.  The only file that sees
// <term.h>: it defines a macro for every capability name.
#include "platform/terminal/caps.h"

#include <term.h>


namespace kv::platform {

namespace {

bool has_string(const char* cap) {
  const char* s = ::tigetstr(cap);
  return s != nullptr && s != reinterpret_cast<const char*>(-1) && *s != '\0';
}

}  // namespace

TermInfo terminfo_entry(const std::string& name) {
  TermInfo info;
  if (name.empty()) return info;
  TERMINAL* const before = cur_term;
  int err = 0;
  // Descriptor -1: the entry alone, no terminal's settings looked at.
  if (::setupterm(name.c_str(), -1, &err) != 0) {  // 0: OK
    if (cur_term != before) ::set_curterm(before);
    return info;
  }
  info.found = true;
  info.cup = has_string("cup");
  info.smcup = has_string("smcup");
  info.rmcup = has_string("rmcup");
  info.ss = has_string("Ss");
  info.kmous = has_string("kmous");
  info.bce = ::tigetflag("bce") > 0;
  info.ech = has_string("ech");
  info.rep = has_string("rep");
  info.colors = ::tigetnum("colors");
  if (info.colors < 0) info.colors = -1;
  TERMINAL* const mine = ::set_curterm(before);
  ::del_curterm(mine);
  return info;
}

TermAbilities term_abilities(std::string_view name, const TermInfo& info, bool out_tty) {
  TermAbilities a;
  if (!out_tty)
    a.drawable = Drawable::NotATerminal;
  else if (name.empty())
    a.drawable = Drawable::NoName;
  else if (!info.found)
    a.drawable = Drawable::NotInTerminfo;
  else if (!info.cup)
    a.drawable = Drawable::NoCursorAddressing;
  a.modes.alt_screen = info.smcup && info.rmcup;
  a.modes.cursor_shape = info.ss;
  a.modes.mouse = info.kmous && name.substr(0, 5) != "linux";
  a.colour = info.colors >= 8;
  a.bce = info.bce;
  a.ech = info.ech;
  a.rep = info.rep;
  return a;
}

TermCaps term_caps(std::string_view name) {
  return term_abilities(name, terminfo_entry(std::string(name)), true).modes;
}

std::string cannot_draw_text(std::string_view program, std::string_view term_name, Drawable why) {
  std::string s(program);
  s += ": ";
  const std::string quoted = "\"" + std::string(term_name) + "\"";
  constexpr std::string_view kNeeds = "Korvane needs a terminal that can place the cursor, at least 80 x 25";
  switch (why) {
    case Drawable::Yes:
      return {};
    case Drawable::NotATerminal:
      s += "standard output is not a terminal; ";
      s += kNeeds;
      break;
    case Drawable::NoName:
      s += "no terminal type is set (TERM); ";
      s += kNeeds;
      break;
    case Drawable::NotInTerminfo:
      s += "the terminal " + quoted + " is not in the terminfo database; ";
      s += kNeeds;
      break;
    case Drawable::NoCursorAddressing:
      s += "the terminal " + quoted + " cannot place the cursor; Korvane needs one that can, at least 80 x 25";
      break;
  }
  return s;
}

}  // namespace kv::platform
