// Process, directory and file services of the PC platform, on the host.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace kv::platform {

// True when a file (or directory) of that name exists.  Drive paths
// ("C:\APPS\EDIT.EXE") are translated as change_dir translates them.
bool file_present(const char* path);

// Makes the directory current; a leading drive letter and colon makes that
// drive current as well.  0 on success, -1 (errno set) on failure.
// Drives: "X:" names a drive only where KORVANE_DRIVE_X names a host
// directory as its root; each drive keeps its own current directory, and
// in a drive path both "\" and "/" separate names.  While a drive is
// current, a path that begins with neither a letter and colon nor "/" is
// taken on that drive ("\" from its root); a path that begins with "/" is
// the host's own and leaves the drives.
int change_dir(const char* path);

// Runs a command line and waits for it: its exit status, 128 + signal
// number when a signal ended it, -1 when it could not be found or started.
// A line of plain words runs the program its first word names directly;
// one that needs the shell (platform/process.h, needs_shell) goes through
// /bin/sh -c.  A first word without "/" that names a file in the current
// directory runs that file, before the search path; a first word with a
// drive letter runs the host file it names.  The child runs as
// run_process runs it (its own process group, stops followed).  The
// terminal's modes are not touched: the caller hands it over around the
// call.
int run_command(const char* command_line);

// The same for a program and its arguments, without a shell: argv[0] is
// found by run_command's rule.
int run_program(std::vector<std::string> argv);

// The current directory as change_dir takes it back: "X:\PATH" while a
// drive is current, the host's absolute path otherwise; empty when it
// cannot be told.
std::string current_dir();

// The host path that a path names: drive paths translated (relative ones
// against their drive's current directory), other paths unchanged.  False
// when it names a drive that does not exist.
bool host_path(const char* path, std::string& out);

}  // namespace kv::platform
