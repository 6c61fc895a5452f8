// Whole-file reads and writes, crash-safe replacement of small data files,
// and the scratch file's streams.
#include "platform/files/safefile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace kv::platform {

namespace {

enum class Opened { Ok, Missing, Failed, Link, NotRegular };

// Opens a hand-off file.  What stands at the name is looked at first, so
// that a FIFO is never opened (it would wait for its other end) nor a
// device (opening one may act on it); the descriptor is then checked
// again, since the name may have changed in between.  O_NONBLOCK keeps
// that second chance from waiting as well.
Opened open_plain(const char* name, int flags, Links links, int& fd) {
  fd = -1;
  struct stat st;
  const int got = links == Links::Follow ? ::stat(name, &st) : ::lstat(name, &st);
  if (got != 0 && errno != ENOENT) return Opened::Failed;
  if (got != 0 && !(flags & O_CREAT)) return Opened::Missing;
  if (got == 0 && S_ISLNK(st.st_mode)) return Opened::Link;
  if (got == 0 && !S_ISREG(st.st_mode)) return Opened::NotRegular;
  if (links == Links::Refuse) flags |= O_NOFOLLOW;
  do fd = ::open(name, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ELOOP && links == Links::Refuse) return Opened::Link;
    if (errno == ENXIO || errno == EISDIR) return Opened::NotRegular;
    return errno == ENOENT ? Opened::Missing : Opened::Failed;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    fd = -1;
    return Opened::NotRegular;
  }
  return Opened::Ok;
}

}  // namespace

std::string dir_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool write_all(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

FileRead read_file_start(const char* name, void* buf, std::size_t capacity,
                         std::size_t& got, Links links) {
  got = 0;
  int fd;
  switch (open_plain(name, O_RDONLY, links, fd)) {
    case Opened::Ok: break;
    case Opened::Missing:
    case Opened::Failed: return FileRead::NotOpened;
    case Opened::Link: return FileRead::Link;
    case Opened::NotRegular: return FileRead::NotRegular;
  }
  ssize_t n;
  do n = ::read(fd, buf, capacity);
  while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n < 0) return FileRead::Failed;
  got = static_cast<std::size_t>(n);
  return FileRead::Ok;
}

FileCreate create_file(const char* name, const void* data, std::size_t size) {
  int fd;
  // Written over from the start and cut only where the old file was
  // longer: a truncation to nothing makes the file system flush the file
  // on close, which costs milliseconds at every hand-off.
  switch (open_plain(name, O_WRONLY | O_CREAT, Links::Refuse, fd)) {
    case Opened::Ok: break;
    case Opened::Missing:
    case Opened::Failed: return FileCreate::CreateFailed;
    case Opened::Link: return FileCreate::Link;
    case Opened::NotRegular: return FileCreate::NotRegular;
  }
  bool written = write_all(fd, data, size);
  struct stat st {};
  if (written && ::fstat(fd, &st) == 0 && st.st_size > static_cast<off_t>(size))
    written = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  const bool closed = ::close(fd) == 0;
  return written && closed ? FileCreate::Ok : FileCreate::WriteFailed;
}

bool remove_file(const char* name) { return ::unlink(name) == 0 || errno == ENOENT; }

std::FILE* create_memory_stream(const char* name) {
  const int fd = ::memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "w+");
  if (!f) ::close(fd);
  return f;
}

std::FILE* create_named_scratch_stream(const char* prefix, std::string& name) {
  name = std::string(prefix) + ".XXXXXX";
  // mkostemp creates with O_EXCL, mode 0600, under a name nobody else
  // holds; an existing file or link of any name is never touched.
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    name.clear();
    return nullptr;
  }
  std::FILE* f = ::fdopen(fd, "w+");
  if (!f) {
    ::close(fd);
    ::unlink(name.c_str());
    name.clear();
  }
  return f;
}

std::FILE* create_scratch_stream(const char* prefix, std::string& name) {
  // A file without a name in the directory where the file system can make
  // one: nothing to remove after, and half the cost of a named file.
  name.clear();
  if (const int fd = ::open(dir_of(prefix).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); fd >= 0) {
    if (std::FILE* f = ::fdopen(fd, "w+")) return f;
    ::close(fd);
  }
  return create_named_scratch_stream(prefix, name);
}

}  // namespace kv::platform
