// The terminal's last way out: a program that dies of a fault or an abort
// (a sanitizer's report included) still leaves the terminal usable.
#pragma once
#include <termios.h>

#include <string_view>

namespace kv::platform::crash {

// `bytes` restore the terminal's modes; `saved` the settings found (null
// when input is no terminal), on key_fd.  Installs the handlers.
void install(std::string_view bytes, const termios* saved, int key_fd);
// Armed only while the terminal is this program's, not while a child or a
// stop has it.
void arm(bool on);

}  // namespace kv::platform::crash
