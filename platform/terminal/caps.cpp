// What follows from a terminfo entry, and the query itself, through the
// terminfo library's calls (tinfo_calls).
#include "platform/terminal/caps.h"

#include <cstdlib>

#include "platform/files/errtext.h"
#include "platform/terminal/padding.h"

namespace kv::platform {

namespace {

const TinfoCalls* g_tinfo = nullptr;  // the library's calls while an entry is read

bool has_string(const char* cap) {
  const char* s = g_tinfo->tigetstr(cap);
  return s != nullptr && s != reinterpret_cast<const char*>(-1) && *s != '\0';
}

// Padding is a delay for tputs to make, never text for the terminal.
std::string string_of(const char* cap) { return has_string(cap) ? without_padding(g_tinfo->tigetstr(cap)) : std::string(); }

// substr cuts the count to what is there, so a shorter name is safe to pass and compares unequal:
// "scr" does not start with "screen".
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The entry has the move as a control sequence ending in `final` (the
// renderer writes the ECMA-48 one, whose count it leaves out where it is 1).
bool has_csi(const char* cap, char final) {
  const std::string s = string_of(cap);
  return starts_with(s, "\x1b[") && s.back() == final;
}

}  // namespace

TermInfo terminfo_entry(const std::string& name) {
  TermInfo info;
  if (name.empty()) return info;
  const TinfoCalls* t = tinfo_calls();
  if (!t) return info;
  g_tinfo = t;
  void* const before = t->cur_term();
  int err = 0;
  // Descriptor -1: the entry alone, no terminal's settings looked at.
  if (t->setupterm(name.c_str(), -1, &err) != 0) {  // 0: OK
    if (t->cur_term() != before) t->set_curterm(before);
    return info;
  }
  info.found = true;
  info.cup = has_string("cup");
  info.smcup = has_string("smcup");
  info.rmcup = has_string("rmcup");
  info.ss = has_string("Ss");
  info.kmous = has_string("kmous");
  info.bce = t->tigetflag("bce") > 0;
  info.ech = has_string("ech");
  info.rep = has_string("rep");
  info.moves.bs = string_of("cub1") == "\b";
  info.moves.cr = string_of("cr") == "\r";
  info.moves.cub = has_csi("cub", 'D');
  info.moves.cuf = has_csi("cuf", 'C');
  info.moves.cuu = has_csi("cuu", 'A');
  info.moves.cud = has_csi("cud", 'B');
  info.moves.hpa = has_csi("hpa", 'G');
  info.moves.vpa = has_csi("vpa", 'd');
  info.colors = t->tigetnum("colors");
  if (info.colors < 0) info.colors = -1;
  info.rgb = t->tigetflag("RGB") > 0 || t->tigetflag("Tc") > 0;
  info.enacs = string_of("enacs");
  info.smacs = string_of("smacs");
  info.rmacs = string_of("rmacs");
  info.acsc = string_of("acsc");
  info.se = string_of("Se");
  t->del_curterm(t->set_curterm(before));
  return info;
}

TermEnv term_env() {
  return TermEnv{std::getenv("STY"), std::getenv("COLORTERM"), std::getenv("KORVANE_MOUSE"), std::getenv("KORVANE_COLORS"),
                 std::getenv("TMUX")};
}

TermAbilities term_abilities(std::string_view name, const TermInfo& info, bool out_tty, const TermEnv& env) {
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
  const bool in_screen = starts_with(name, "screen") && env.sty != nullptr;
  const bool linux_console = starts_with(name, "linux");
  const bool mouse_asked = env.mouse != nullptr && std::string_view(env.mouse) == "1";
  a.modes.mouse = info.kmous && !linux_console && (!in_screen || mouse_asked);
  a.colour = info.colors >= 8;
  const std::string_view colorterm = env.colorterm ? env.colorterm : "";
  const bool theirs = env.colors != nullptr && std::string_view(env.colors) == "terminal";
  if (!theirs && info.colors >= 256)
    a.palette = info.rgb || colorterm == "truecolor" || colorterm == "24bit" ? Palette::Direct : Palette::Indexed256;
  a.line_set = line_set_from(info.enacs, info.smacs, info.rmacs, info.acsc);
  a.erase_bright = !linux_console;
  // The Linux console's font has no scan lines (its set shows them as the
  // letters): their ASCII stand-ins instead.
  if (linux_console)
    for (const char scan : {'o', 'p', 'r', 's'}) a.line_set.map[static_cast<unsigned char>(scan)] = 0;
  a.alt_reentry_clears = !in_screen && env.tmux == nullptr;
  a.clear_on_leaving = in_screen;
  a.bce = info.bce;
  a.ech = info.ech;
  a.rep = info.rep;
  a.moves = info.moves;
  return a;
}

std::string cannot_draw_text(std::string_view program, std::string_view term_name, Drawable why) {
  // Both come from outside: argv[0] and TERM may hold anything.
  std::string s = err_text(program);
  s += ": ";
  const std::string quoted = "\"" + err_text(term_name) + "\"";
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
