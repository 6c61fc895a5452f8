// The shared screen image: a memory file the programs of the system
// inherit, named to them by its descriptor in the environment.  It stays
// mapped for the program's life, up to the last way out.
#include "platform/term_image.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/term.h"

namespace kv::platform {

namespace {
constexpr std::uint32_t kMagic = 0x4B565331;
}  // namespace

SharedImage::SharedImage(std::uint64_t terminal) {
  if (const char* v = std::getenv(kScreenFdVar)) {
    char* end = nullptr;
    const long fd = std::strtol(v, &end, 10);
    struct stat st {};
    if (end != v && *end == '\0' && fd > 2 && fd < 65536 && ::fstat(static_cast<int>(fd), &st) == 0 &&
        S_ISREG(st.st_mode) && st.st_size == static_cast<off_t>(sizeof(ScreenImage))) {
      void* m = ::mmap(nullptr, sizeof(ScreenImage), PROT_READ | PROT_WRITE, MAP_SHARED, static_cast<int>(fd), 0);
      if (m != MAP_FAILED) {
        auto* s = static_cast<ScreenImage*>(m);
        if (s->magic == kMagic && s->size == sizeof(ScreenImage) && s->terminal == terminal) {
          img_ = s;
          fd_ = static_cast<int>(fd);
          inherited_ = true;
          distrust();
          return;
        }
        ::munmap(m, sizeof(ScreenImage));
      }
    }
  }
  const int fd = ::memfd_create("kv-screen", 0);  // inherited by the programs we start
  if (fd >= 0 && ::ftruncate(fd, sizeof(ScreenImage)) == 0) {
    void* m = ::mmap(nullptr, sizeof(ScreenImage), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (m != MAP_FAILED) {
      img_ = static_cast<ScreenImage*>(m);
      fd_ = fd;
      ::setenv(kScreenFdVar, std::to_string(fd).c_str(), 1);
    }
  }
  if (!img_) {
    if (fd >= 0) ::close(fd);
    ::unsetenv(kScreenFdVar);
    img_ = &local_;
  }
  img_->magic = kMagic;
  img_->size = sizeof(ScreenImage);
  img_->terminal = terminal;
  image_set_mode(*img_, kModeTerminal);
}

void SharedImage::share(bool on) {
  if (fd_ < 0) return;
  const int flags = ::fcntl(fd_, F_GETFD);
  if (flags >= 0) ::fcntl(fd_, F_SETFD, on ? flags & ~FD_CLOEXEC : flags | FD_CLOEXEC);
  if (on)
    ::setenv(kScreenFdVar, std::to_string(fd_).c_str(), 1);
  else
    ::unsetenv(kScreenFdVar);
}

void SharedImage::distrust() {
  image_clamp_cursor(*img_);
  if (img_->mode != kModeText3) img_->mode = kModeTerminal;
}

}  // namespace kv::platform
