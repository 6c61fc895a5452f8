// Terminfo's padding: the delays an entry asks for inside a string
// ($<5>, $<2*>, $<1.5/>), which tputs turns into a wait and the terminal
// must never see as text.  Pure.
#pragma once
#include <string>
#include <string_view>

namespace kv::platform {

// `s` without its padding.  What only looks like padding (no digits, no
// closing >) stays, as tputs leaves it.
std::string without_padding(std::string_view s);

}  // namespace kv::platform
