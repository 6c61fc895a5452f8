// The home directory's lock and whether its files can be written.
#pragma once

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

}  // namespace kv::platform
