// The first word of a command line as the shell reads it: what the menus
// look for before they write a request, and what the loader checks
// before it runs one.
#pragma once
#include <string>
#include <string_view>

namespace kv::platform {

// The program that a command line starts, as the shell would read its
// first word: leading blanks, "(" and variable assignments
// passed over, quotes taken away, "~" and "$HOME" at its start expanded
// to `home`; a drive path (C:\APPS\EDIT.EXE) as it stands.  Builtin: the shell's own command (cd, exec, ...);
// ShellDecides: the word holds an expansion only the shell can make.
struct LaunchWord {
  enum class Kind { Program, Builtin, ShellDecides } kind;
  std::string word;
};
LaunchWord launch_word(std::string_view path, std::string_view home);

}  // namespace kv::platform
