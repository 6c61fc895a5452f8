// The shared screen image: a memory file the programs of the system
// inherit, named to them by its descriptor in the environment.  It stays
// mapped for the program's life, up to the last way out.
#include "platform/terminal/shared_image.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/files/trace.h"

namespace kv::platform {

namespace {
constexpr std::uint32_t kMagic = 0x4B565331;
// Sizes the image's memory file.  A file size limit below it (ulimit -f)
// must not end the program with SIGXFSZ: the image is then kept in the
// program's own memory instead, unshared.
bool size_quietly(int fd, off_t size) {
  struct sigaction ign {}, old {};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  ::sigaction(SIGXFSZ, &ign, &old);
  const bool ok = ::ftruncate(fd, size) == 0;
  ::sigaction(SIGXFSZ, &old, nullptr);
  return ok;
}

}  // namespace

SharedImage::SharedImage(std::uint64_t terminal) {
  if (const char* v = std::getenv(kScreenFdVar)) {
    char* end = nullptr;
    const long fd = std::strtol(v, &end, 10);
    struct stat st {};
    if (end != v && *end == '\0' && fd > 2 && fd < 65536 && ::fstat(static_cast<int>(fd), &st) == 0 &&
        S_ISREG(st.st_mode) && st.st_size == static_cast<off_t>(sizeof(Layout))) {
      void* m = ::mmap(nullptr, sizeof(Layout), PROT_READ | PROT_WRITE, MAP_SHARED, static_cast<int>(fd), 0);
      if (m != MAP_FAILED) {
        auto* l = static_cast<Layout*>(m);
        ScreenImage* s = &l->image;
        if (s->magic == kMagic && s->size == sizeof(ScreenImage) && s->terminal == terminal) {
          img_ = s;
          handoff_ = &l->handoff;
          fd_ = static_cast<int>(fd);
          inherited_ = true;
          if (trace_on()) trace_note("hand-off: the image of the program that started this one, fd " + std::to_string(fd));
          distrust();
          return;
        }
        ::munmap(m, sizeof(Layout));
      }
    }
  }
  const int fd = ::memfd_create("kv-screen", 0);  // inherited by the programs we start
  if (fd >= 0 && size_quietly(fd, sizeof(Layout))) {
    void* m = ::mmap(nullptr, sizeof(Layout), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (m != MAP_FAILED) {
      img_ = &static_cast<Layout*>(m)->image;
      handoff_ = &static_cast<Layout*>(m)->handoff;
      fd_ = fd;
      name_in_environment(true);
    }
  }
  if (!img_) {
    if (fd >= 0) ::close(fd);
    name_in_environment(false);
    img_ = &local_.image;
    handoff_ = &local_.handoff;
  }
  handoff_->ticket = 0;
  img_->magic = kMagic;
  img_->size = sizeof(ScreenImage);
  img_->terminal = terminal;
  image_set_mode(*img_, kModeTerminal);
  img_->dirty_rows = kAllRows;
}

void SharedImage::share(bool on) {
  if (fd_ < 0) return;
  const int flags = ::fcntl(fd_, F_GETFD);
  if (flags >= 0) ::fcntl(fd_, F_SETFD, on ? flags & ~FD_CLOEXEC : flags | FD_CLOEXEC);
  name_in_environment(on);
  trace_note(on ? "hand-off: the next program gets the image" : "hand-off: the next program does not get the image");
}

void SharedImage::name_in_environment(bool on) {
  if (on && fd_ >= 0) {
    ::setenv(kScreenFdVar, std::to_string(fd_).c_str(), 1);
  } else {
    ::unsetenv(kScreenFdVar);
  }
}

void SharedImage::distrust() {
  trace_note("hand-off: the image is distrusted");
  image_clamp_cursor(*img_);
  if (img_->mode != kModeText3) img_->mode = kModeTerminal;
}

void SharedImage::vouch(const Cell* shown, int rows, int cols) {
  if (!shown) {
    handoff_->ticket = 0;
    given_ = 0;
    trace_note("hand-off: nobody vouches for the screen");
    return;
  }
  std::copy(shown, shown + kCells, handoff_->cells);
  handoff_->rows = rows;
  handoff_->cols = cols;
  // Any ticket but the one found: the other side knows this one is new.
  std::uint32_t t = std::max(handoff_->ticket, given_) + 1;
  if (t == 0) t = 1;
  handoff_->ticket = t;
  given_ = t;
  if (trace_on())
    trace_note("hand-off: ticket " + std::to_string(t) + " vouches for the screen at " + std::to_string(rows) + "x" +
               std::to_string(cols));
}

const Cell* SharedImage::vouched(int rows, int cols) const {
  const ScreenHandoff& h = *handoff_;
  const bool ok = h.ticket != 0 && h.ticket != given_ && h.rows == rows && h.cols == cols;
  if (trace_on())
    trace_note("hand-off: ticket " + std::to_string(h.ticket) + (h.ticket == given_ && h.ticket ? " (our own)" : "") +
               (ok ? " trusted" : " not trusted") + " at " + std::to_string(rows) + "x" + std::to_string(cols));
  return ok ? h.cells : nullptr;
}

const Cell* SharedImage::take_over(int rows, int cols) {
  if (!inherited_) return nullptr;
  const Cell* c = vouched(rows, cols);
  given_ = handoff_->ticket;  // what we hand back must differ from it
  handoff_->ticket = 0;
  return c;
}

const Cell* SharedImage::take_back(int rows, int cols) {
  const Cell* c = vouched(rows, cols);
  given_ = 0;
  handoff_->ticket = 0;
  return c;
}

}  // namespace kv::platform
