// Command lines: how one is read, how its first word becomes a program
// (a drive path translated, a path with "/" as it stands, a file of the
// current directory, then the search path), and how it runs.  The menu's
// launch check, the loader and the runner all go by this one rule.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/process.h"

namespace kv::platform {

// A built-in or keyword of the shell (cd, exec, if, ...): no file to find.
bool is_shell_word(std::string_view word);

// Whether a command line has to go through /bin/sh -c: it holds one of the
// shell's special characters or a line end, its first word is a built-in
// or keyword of the shell, or it has no word at all.  A first word with a
// drive letter and colon is a path translated before any shell sees it,
// so its backslashes do not count.
bool needs_shell(std::string_view command);

// The words of a command line that needs no shell: split at blanks and tabs.
std::vector<std::string> command_words(std::string_view command);

// The program word of a command line as the shell would read it: what the
// menus look for before they write a request, and what the loader checks
// before it runs one.  Leading blanks and line ends, "(", "!" and
// variable assignments passed over, quotes and backslashes taken away,
// "~" and "$HOME" at its start expanded to `home`, the word ended at the
// shell's operators; a drive path (C:\APPS\EDIT.EXE) as it stands, its
// translation being ours.  Builtin: the shell's own command (cd, exec,
// ...); ShellDecides: the word holds an expansion or a pattern, or an open
// quote, that only the shell can make out.
struct LaunchWord {
  enum class Kind { Program, Builtin, ShellDecides } kind;
  std::string word;
};
LaunchWord launch_word(std::string_view command, std::string_view home);

// The program a first word names.
enum class ProgramFound { Yes, NotFound, NotExecutable };
struct Program {
  // Drive: a drive path translated; Path: a name with "/"; Here: a file
  // of the current directory (unless set_current_dir_first turned that
  // off); Search: along PATH.
  enum class Where { Drive, Path, Here, Search } where = Where::Search;
  ProgramFound found = ProgramFound::NotFound;
  std::string file;  // what runs, or was looked at: the word itself when a
                     // drive or the search path has nothing of that name
  std::string arg0;  // the name the program is given, as the shell gives it
};
Program find_program(std::string_view word);

// Whether a plain name (no "/") is looked for in the current directory
// before the search path, as on the original platform; on unless turned
// off.  A locked session turns it off: its current directory is the
// home, which the user can write.
void set_current_dir_first(bool on);

// What a command line runs: the program and its words.  A line of plain
// words runs the program its first word names directly; one that needs
// the shell goes through /bin/sh -c, its first word found as above first
// (quoted or followed by ";", as launch_word reads it).  `ok` false when
// nothing can be started (a program that is not there noted for
// last_child_end).
struct Launch {
  // How the shell's status 126 and 127 are read: as the program's own, as
  // "not found" when the first word may be the shell's, or as "not found"
  // when only the shell knew what it names.
  enum class ShellStatus { Own, NotFoundIf127, NotFoundIf126Or127 };
  bool ok = false;
  std::string file;
  std::vector<std::string> argv;
  ShellStatus shell_status = ShellStatus::Own;
};
Launch command_launch(const char* command_line);
// The same for a program and its arguments, without a shell.
Launch program_launch(std::vector<std::string> argv);
// The program DIR/argv[0], by that path and no other, with argv as it
// stands: the installed programs of a locked session.
Launch program_launch_in(const std::string& dir, const std::vector<std::string>& argv);
// A launch's exit status once its child has run: 128 + signal number when
// a signal ended it, -1 when it could not be found or started.
int launch_status(const Launch& launch, const ChildEnd& end);

// Runs a launch and waits for it (run_process: its own process group,
// stops followed), for a caller with no screen to give back around a stop.
// The terminal's modes are not touched: the caller hands it over around
// the call.
int run_command(const char* command_line);
int run_program(std::vector<std::string> argv);

}  // namespace kv::platform
