// Process, directory and file services of the PC platform, on the host.
#pragma once
#include <string>

namespace kv::platform {

// True when a file (or directory) of that name exists.  Drive paths
// ("C:\APPS\EDIT.EXE") are translated as change_dir translates them.
bool file_present(const char* path);

// Makes the directory current; a leading drive letter and colon makes that
// drive current as well.  0 on success, -1 (errno set) on failure.
int change_dir(const char* path);

// Runs a command line through /bin/sh -c and waits for it: its exit
// status, 128 + signal number when a signal ended it, -1 when it could not
// be found or started.
int run_command(const char* command_line);

}  // namespace kv::platform
