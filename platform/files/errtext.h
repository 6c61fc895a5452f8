// Text from outside (a path, a variable's value, a terminal's name) as it
// may stand in a line on the error stream, which is often a terminal: no
// byte of it may drive that terminal or break the line.
#pragma once
#include <string>
#include <string_view>

namespace kv::platform {

// `text` with every control character (C0, DEL, and C1 as UTF-8) and
// every byte that is no part of well-formed UTF-8 written \xHH (two hex
// digits); a backslash is written \x5c where it would read as such an
// escape.  Everything else, UTF-8 letters too, stays as it is.
std::string err_text(std::string_view text);

}  // namespace kv::platform
