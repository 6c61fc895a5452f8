// A log file on the host.
#include "platform/files/logfile.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/files/errtext.h"

namespace kv::platform {

namespace {

// O_NONBLOCK: a FIFO nobody reads, or a device, never holds up the open.
constexpr int kAppendFlags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;

// The log holds the command lines the user ran, so it is private as a
// shell's history is.
constexpr mode_t kLogMode = 0600;
constexpr mode_t kDirMode = 0700;

// Makes every missing directory above the file `name`.
void make_parents(const std::string& name) {
  for (std::size_t slash = name.find('/', 1); slash != std::string::npos; slash = name.find('/', slash + 1)) {
    const std::string dir = name.substr(0, slash);
    if (::mkdir(dir.c_str(), kDirMode) != 0 && errno != EEXIST) return;
  }
}

// Whether a line of `size` bytes goes onto a file of `now` bytes under the
// file-size limit: a line that would cross it is not written at all.
bool line_fits(off_t now, std::size_t size) {
  rlimit lim {};
  if (::getrlimit(RLIMIT_FSIZE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return true;
  return static_cast<rlim_t>(now) + size <= lim.rlim_cur;
}

}  // namespace

bool file_size(const char* name, std::uintmax_t& size) {
  struct stat st {};
  if (::lstat(name, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = static_cast<std::uintmax_t>(st.st_size);
  return true;
}

int open_to_append(const char* name, mode_t mode) {
  const int fd = ::open(name, kAppendFlags, mode);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

std::string not_a_file_line(const char* var, const char* name) {
  struct stat st {};
  if (::lstat(name, &st) != 0 || S_ISREG(st.st_mode)) return {};
  const char* what = S_ISLNK(st.st_mode)                          ? "a symbolic link"
                     : S_ISFIFO(st.st_mode)                       ? "a FIFO"
                     : S_ISDIR(st.st_mode)                        ? "a directory"
                     : S_ISSOCK(st.st_mode)                       ? "a socket"
                     : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                                                                  : "no regular file";
  return std::string(var) + ": " + err_text(name) + " is " + what + "; nothing is written to it";
}

bool rename_over(const char* from, const char* to) { return std::rename(from, to) == 0; }

bool append_file(const char* name, std::string_view text) {
  int fd = open_to_append(name, kLogMode);
  if (fd < 0 && errno == ENOENT) {
    make_parents(name);
    fd = open_to_append(name, kLogMode);
  }
  if (fd < 0) return false;
  struct stat before {};
  if (::fstat(fd, &before) != 0 || !line_fits(before.st_size, text.size())) {
    ::close(fd);
    return false;
  }
  ssize_t n;
  do {
    n = ::write(fd, text.data(), text.size());
  } while (n < 0 && errno == EINTR);
  const bool ok = n == static_cast<ssize_t>(text.size());
  // Part of a line (the disk filled, EFBIG) is taken back when nobody
  // wrote after it.
  struct stat after {};
  if (!ok && n > 0 && ::fstat(fd, &after) == 0 && after.st_size == before.st_size + n)
    (void)!::ftruncate(fd, before.st_size);
  return ::close(fd) == 0 && ok;
}

}  // namespace kv::platform
