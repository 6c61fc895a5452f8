// A data file that several homes may share through symbolic links.
#include "platform/files/sharedfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string_view>

#include "platform/files/safefile.h"
#include "platform/host/clock.h"

namespace kv::platform {

namespace {

// As the kernel: a longer chain is a loop.
constexpr int kMaxLinks = 40;
constexpr int kLockPollMs = 20;

std::string base_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool process_gone(long pid) {
  if (pid == static_cast<long>(::getpid())) return true;  // not saving: only a leftover
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

std::string link_end(const char* name) {
  std::string path = name;
  for (int hops = 0; hops < kMaxLinks; ++hops) {
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    if (n < 0) return path;  // no link (or nothing): the name itself
    const std::string_view to(target, static_cast<std::size_t>(n));
    if (!to.empty() && to.front() == '/')
      path = std::string(to);
    else
      path = dir_of(path) + "/" + std::string(to);
  }
  return path;  // a loop: the save's rename reports it
}

LockedFile::LockedFile(const std::string& path, int wait_ms) {
  int waited = 0;
  for (;;) {
    // Non-blocking: a pipe in the file's place must not stop the save.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
      error_ = errno;
      state_ = errno == ENOENT ? State::Missing : State::Failed;
      return;
    }
    struct stat held;
    if (::fstat(fd_, &held) != 0 || !S_ISREG(held.st_mode)) {
      state_ = State::NotRegular;
      ::close(fd_);
      fd_ = -1;
      return;
    }
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK || waited >= wait_ms) {
        error_ = errno;
        state_ = errno == EWOULDBLOCK ? State::Busy : State::Failed;
        ::close(fd_);
        fd_ = -1;
        return;
      }
      sleep_ms(kLockPollMs);
      waited += kLockPollMs;
    }
    // The holder before us may have renamed a new file over the name.
    struct stat now;
    if (::stat(path.c_str(), &now) == 0 && same_file(held, now)) {
      state_ = State::Locked;
      return;
    }
    ::close(fd_);
    fd_ = -1;
  }
}

LockedFile::~LockedFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool LockedFile::read_start(void* buf, std::size_t capacity, std::size_t& got) const {
  got = 0;
  if (fd_ < 0) return false;
  while (got < capacity) {
    const ssize_t n = ::pread(fd_, static_cast<char*>(buf) + got, capacity - got,
                              static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

std::string save_file_name(const std::string& path, long pid) {
  return path + "." + std::to_string(pid) + ".tmp";
}

long save_file_pid(const std::string& name, const std::string& base) {
  constexpr std::string_view kTail = ".tmp";
  if (name.size() <= base.size() + 1 + kTail.size()) return 0;
  if (name.compare(0, base.size(), base) != 0 || name[base.size()] != '.') return 0;
  if (name.compare(name.size() - kTail.size(), kTail.size(), kTail) != 0) return 0;
  const std::string digits =
      name.substr(base.size() + 1, name.size() - base.size() - 1 - kTail.size());
  if (digits.size() > 9 || digits.front() == '0') return 0;
  long pid = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

ReplaceResult replace_with_save_file(const std::string& path, const void* data,
                                     std::size_t size) {
  const std::string tmp = save_file_name(path, static_cast<long>(::getpid()));
  struct stat old;
  const bool had_old = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  // A new file takes the umask, as a file open() makes would: korvane's
  // homes are the user's alone.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const mode_t mode = had_old ? (old.st_mode & 07777) : (0666 & ~mask);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 && errno == EEXIST) {
    // Our own pid's name: a dead session's leftover, nobody else's.
    ::unlink(tmp.c_str());
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  }
  if (fd < 0) return {Replaced::CreateFailed, errno};
  // Locked while it is written, so a sweep never takes it for a leftover.
  ::flock(fd, LOCK_EX);
  if (had_old) {
    // Shared by several users: keep its owner and group where allowed.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
      const int group_only = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
      (void)group_only;  // a file of our own is no failure
    }
  }
  int error = 0;
  bool ok = ::fchmod(fd, mode) == 0 && write_all(fd, data, size) &&
            ::fsync(fd) == 0;
  if (!ok) error = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    return {Replaced::WriteFailed, error};
  }
  // The new contents are in place; a failed directory sync changes nothing.
  const int dfd = ::open(dir_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {Replaced::Ok, 0};
}

int remove_dead_save_files(const std::string& path) {
  const std::string base = base_of(path);
  DIR* dir = ::opendir(dir_of(path).c_str());
  if (!dir) return 0;
  const int dfd = ::dirfd(dir);
  int removed = 0;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    const long pid = save_file_pid(name, base);
    if (pid <= 0 || !process_gone(pid)) continue;
    const int fd = ::openat(dfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    // A writer still holding its lock is alive after all (another pid space).
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::unlinkat(dfd, name.c_str(), 0) == 0)
      ++removed;
    ::close(fd);
  }
  ::closedir(dir);
  return removed;
}

}  // namespace kv::platform
