// The real terminal on standard input and output: the settings it was
// found with, the screen image shared with the programs this one starts,
// input and the drawing of the screen.  It is the terminal_port() unless
// a test gives one of its own (port.h).
#pragma once
#include <string>
#include <string_view>

#include "platform/terminal/port.h"

namespace kv::platform {

// Empty when the terminal can show the text screen; otherwise the one line
// that says why not, for `program` to write on the error stream.  Asks the
// terminal's entry only: the terminal is not taken.
std::string cannot_draw_here(std::string_view program);

}  // namespace kv::platform
