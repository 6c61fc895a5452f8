// Whole-file reads and writes, crash-safe replacement of small data files,
// and the scratch file's streams.
#include "platform/safefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace kv::platform {

// A file longer than capacity is cut off and still gives Ok, and an empty one gives Ok with got 0.
// On both failures got is 0 as well.
FileRead read_file_start(const char* name, void* buf, std::size_t capacity,
                         std::size_t& got) {
  got = 0;
  int fd;
  do fd = ::open(name, O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return FileRead::NotOpened;
  ssize_t n;
  do n = ::read(fd, buf, capacity);
  while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n < 0) return FileRead::Failed;
  got = static_cast<std::size_t>(n);
  return FileRead::Ok;
}

namespace {

// Gives "data" for "data/a", "/" for "/a" and "." for a bare "a".
std::string dir_of(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// write may take only part of the data: if 4 of 10 bytes go out, the loop goes on with the other
// 6. A result of 0 counts as failure, so the loop cannot spin.
bool write_all(int fd, const char* p, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// On success the stream owns the descriptor and fclose closes it; when fdopen fails it is still
// ours to close.
std::FILE* stream(const char* name, int flags, mode_t mode, const char* how) {
  const int fd = ::open(name, flags | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, how);
  if (!f) ::close(fd);
  return f;
}

}  // namespace

FileReplace replace_file(const char* name, const void* data, std::size_t size) {
  // The temporary file shares the target's directory because rename cannot cross file systems.
  std::string tmp = std::string(name) + ".XXXXXX";
  // mkstemp creates exclusively under a name nobody else holds.
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return FileReplace::CreateFailed;
  struct stat old;
  mode_t mode = 0644;
  // mkstemp makes the file 0600, so the old file's permission bits are carried over, or 0644 set
  // when there is no regular file.
  if (::stat(name, &old) == 0 && S_ISREG(old.st_mode)) mode = old.st_mode & 07777;
  // The data must reach the disk before the rename; otherwise a crash could leave the name on an
  // incomplete file.
  bool ok = ::fchmod(fd, mode) == 0 &&
            write_all(fd, static_cast<const char*>(data), size) &&
            ::fsync(fd) == 0;
  // Closes whatever happened before, and counts a late write error reported by close as a failure.
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(tmp.c_str(), name) != 0) ok = false;
  if (!ok) {
    ::unlink(tmp.c_str());
    return FileReplace::WriteFailed;
  }
  // The new contents are in place; a failed directory sync changes nothing.
  int dfd = ::open(dir_of(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return FileReplace::Ok;
}

FileReplace create_file(const char* name, const void* data, std::size_t size) {
  // The old contents are gone once this open succeeds, so a later write failure leaves a partial
  // file, unlike in replace_file.
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return FileReplace::CreateFailed;
  const bool written = write_all(fd, static_cast<const char*>(data), size);
  // Kept apart from the test below so that the descriptor is closed even when the write failed.
  const bool closed = ::close(fd) == 0;
  return written && closed ? FileReplace::Ok : FileReplace::WriteFailed;
}

bool remove_file(const char* name) { return ::unlink(name) == 0 || errno == ENOENT; }

std::FILE* create_new_stream(const char* name) {
  return stream(name, O_WRONLY | O_CREAT | O_EXCL, 0600, "w");
}

std::FILE* open_read_stream(const char* name) { return stream(name, O_RDONLY, 0, "r"); }

}  // namespace kv::platform
