// A log file on the host.
#include "platform/files/logfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace kv::platform {

namespace {

constexpr int kLogFlags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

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

}  // namespace

bool file_size(const char* name, std::uintmax_t& size) {
  struct stat st {};
  if (::stat(name, &st) != 0) return false;
  size = static_cast<std::uintmax_t>(st.st_size);
  return true;
}

bool rename_over(const char* from, const char* to) { return std::rename(from, to) == 0; }

bool append_file(const char* name, std::string_view text) {
  int fd = ::open(name, kLogFlags, kLogMode);
  if (fd < 0 && errno == ENOENT) {
    make_parents(name);
    fd = ::open(name, kLogFlags, kLogMode);
  }
  if (fd < 0) return false;
  ssize_t n;
  do {
    n = ::write(fd, text.data(), text.size());
  } while (n < 0 && errno == EINTR);
  const bool ok = n == static_cast<ssize_t>(text.size());
  return ::close(fd) == 0 && ok;
}

}  // namespace kv::platform
