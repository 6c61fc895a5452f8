// The drives: "X:" names a drive only where KORVANE_DRIVE_X names a host
// directory as its root; each drive keeps its own current directory, and
// in a drive path both "\" and "/" separate names.  While a drive is
// current, a path that begins with neither a letter and colon nor "/" is
// taken on that drive ("\" from its root); a path that begins with "/" is
// the host's own and leaves the drives.
#pragma once
#include <string>
#include <string_view>

namespace kv::platform {

// A letter and a colon: a path on a drive.
bool is_drive_path(std::string_view path);

// True when a file (or directory) of that name exists.  Drive paths
// ("C:\APPS\EDIT.EXE") are translated as change_dir translates them.
bool file_present(const char* path);

// Makes the directory current; a leading drive letter and colon makes that
// drive current as well.  0 on success, -1 (errno set) on failure.
int change_dir(const char* path);

// The current directory as change_dir takes it back: "X:\PATH" while a
// drive is current, the host's absolute path otherwise; empty when it
// cannot be told.
std::string current_dir();

// The host path that a path names: drive paths translated (relative ones
// against their drive's current directory), other paths unchanged.  False
// when it names a drive that does not exist.
bool host_path(const char* path, std::string& out);

}  // namespace kv::platform
