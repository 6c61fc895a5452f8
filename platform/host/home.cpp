// The home directory's lock and whether its files can be written.
#include "platform/host/home.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace kv::platform {

HomeLock::~HomeLock() {
  if (fd_ >= 0) ::close(fd_);  // releases the lock
}

HomeLock::Take HomeLock::take() {
  holder_ = 0;
  // A holder may end between our try and our question: then try again.
  for (int attempt = 0; attempt < 10; ++attempt) {
    struct stat st;
    // Nothing but a regular file is opened: not a FIFO, not a device.
    if (::lstat(kHomeLockFile, &st) == 0 && !S_ISREG(st.st_mode)) {
      errno = S_ISLNK(st.st_mode) ? ELOOP : EINVAL;
      return Take::Failed;
    }
    const int fd = ::open(kHomeLockFile, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) return Take::Failed;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      errno = EINVAL;
      return Take::Failed;
    }
    struct flock lk {};
    lk.l_type = F_WRLCK;
    lk.l_whence = SEEK_SET;
    if (::fcntl(fd, F_SETLK, &lk) == 0) {
      fd_ = fd;
      const std::string line = std::to_string(::getpid()) + "\n";
      // Written over the last holder's line and cut only where that was
      // longer: truncating to nothing makes the file system flush it,
      // which costs milliseconds at every start.
      const ssize_t n = ::pwrite(fd, line.data(), line.size(), 0);
      if (n == static_cast<ssize_t>(line.size()) && ::fstat(fd, &st) == 0 && st.st_size > n)
        (void)!::ftruncate(fd, n);
      return Take::Held;
    }
    const int err = errno;
    if (err != EACCES && err != EAGAIN) {
      ::close(fd);
      errno = err;
      return Take::Failed;
    }
    struct flock who = lk;
    const bool asked = ::fcntl(fd, F_GETLK, &who) == 0;
    // Closing our descriptor drops no lock of the holder's.
    ::close(fd);
    if (asked && who.l_type != F_UNLCK) {
      holder_ = who.l_pid;
      return Take::InUse;
    }
  }
  errno = EAGAIN;
  return Take::Failed;
}

int write_refused(const char* path) {
  if (::access(path, W_OK) == 0 || errno == ENOENT) return 0;
  return errno;
}

}  // namespace kv::platform
