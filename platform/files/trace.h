// KORVANE_TRACE=FILE: what passed between the programs and the terminal,
// for a user with an odd terminal to send.  Each line: the time (UTC, to
// the microsecond), the program's name and process id, what kind of line
// (`out` bytes written to the terminal, `in` bytes read from it, `note`
// anything else: a mode change, a hand-off, a signal), then the bytes or
// text with control characters escaped.  Every program of a session
// appends to the same FILE.  Off unless set: then each call is one test
// of a flag.
#pragma once
#include <string>
#include <string_view>

namespace kv::platform {

namespace trace_detail {
extern int g_state;  // 0 not asked yet, 1 off, 2 on
bool start();
void line(std::string_view kind, std::string_view text);
}  // namespace trace_detail

inline bool trace_on() {
  if (trace_detail::g_state == 0) return trace_detail::start();
  return trace_detail::g_state == 2;
}

// A line of its own in the trace.
inline void trace_note(std::string_view text) {
  if (trace_on()) trace_detail::line("note", text);
}
// Bytes written to the terminal, and read from it.
inline void trace_out(std::string_view bytes) {
  if (trace_on()) trace_detail::line("out", bytes);
}
inline void trace_in(std::string_view bytes) {
  if (trace_on()) trace_detail::line("in", bytes);
}

// How a line shows the bytes: printable ASCII as it is, a backslash
// doubled, ESC as \e, CR, LF and tab as \r, \n and \t, any other byte as
// \xNN.
std::string trace_escaped(std::string_view bytes);

}  // namespace kv::platform
