// Process, directory and file services of the PC platform, on the host.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace kv::platform {

// The lock that keeps a home directory to one loader: a write lock
// (fcntl F_SETLK, whole file) on the file ".kvloder.lock" in the current
// directory, which is created when missing and left there afterwards (a
// lock file removed on the way out could be removed under a loader that has
// just locked it).  A lock file rather than flock on the directory itself,
// because this kind of lock names its holder (F_GETLK), and correctly so
// when the holder has died: the kernel drops the lock with the process,
// however it ends.  Nor do the programs the loader starts inherit it.  The
// file holds the holder's process id as a line, for people.
constexpr const char* kHomeLockFile = ".kvloder.lock";

class HomeLock {
 public:
  HomeLock() = default;
  ~HomeLock();
  HomeLock(const HomeLock&) = delete;
  HomeLock& operator=(const HomeLock&) = delete;

  enum class Take { Held, InUse, Failed };
  // Takes the lock in the current directory.  InUse: another process has
  // it, holder() tells which (nothing was changed).  Failed: the lock file
  // could not be opened or locked (errno set).
  Take take();
  long holder() const { return holder_; }

 private:
  int fd_ = -1;
  long holder_ = 0;
};

// Whether this process may write to `path` (a directory: make files in
// it): 0 when it may or when nothing is there, else the errno that says
// why not (EROFS for a read-only file system, EACCES).
int write_refused(const char* path);

// True when a file (or directory) of that name exists.  Drive paths
// ("C:\APPS\EDIT.EXE") are translated as change_dir translates them.
bool file_present(const char* path);

// How look_for_program found a program.
enum class ProgramFound { Yes, NotFound, NotExecutable };
// Looks for the program a command's first word names as run_command
// starts it: a drive path translated, a path with "/" as it stands, a
// plain name in the current directory and then along PATH.  `tested`
// receives the file looked at (the name itself when the search path has
// none of that name).
ProgramFound look_for_program(const std::string& word, std::string& tested);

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
// one that needs the shell (platform/pc/process.h, needs_shell) goes through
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
// The program DIR/argv[0], by that path and no other, with argv as it
// stands: the installed programs of a locked session.
int run_program_in(const std::string& dir, const std::vector<std::string>& argv);

// Whether a plain name (no "/") is looked for in the current directory
// before the search path, as on the original platform; on unless turned
// off.  A locked session turns it off: its current directory is the
// home, which the user can write.
void set_current_dir_first(bool on);

// The current directory as change_dir takes it back: "X:\PATH" while a
// drive is current, the host's absolute path otherwise; empty when it
// cannot be told.
std::string current_dir();

// The host path that a path names: drive paths translated (relative ones
// against their drive's current directory), other paths unchanged.  False
// when it names a drive that does not exist.
bool host_path(const char* path, std::string& out);

}  // namespace kv::platform
