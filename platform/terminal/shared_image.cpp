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
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files/trace.h"

namespace kv::platform {

namespace {
constexpr std::uint32_t kMagic = 0x4B565332;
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

// The descriptor KV_SCREEN_FD names, -1 for none that can be an image of
// `size` bytes.
int named_image_fd(off_t size) {
  const char* v = std::getenv(kScreenFdVar);
  if (!v) return -1;
  char* end = nullptr;
  const long fd = std::strtol(v, &end, 10);
  struct stat st {};
  if (end == v || *end != '\0' || fd <= 2 || fd >= 65536 || ::fstat(static_cast<int>(fd), &st) != 0 ||
      !S_ISREG(st.st_mode) || st.st_size != size)
    return -1;
  return static_cast<int>(fd);
}

template <std::size_t N>
bool put_string(char (&to)[N], const std::string& from) {
  if (from.size() >= N) return false;
  std::memcpy(to, from.data(), from.size());
  std::memset(to + from.size(), 0, N - from.size());
  return true;
}

// A string the other side wrote: whole only with its end inside.
template <std::size_t N>
bool get_string(const char (&from)[N], std::string& to) {
  const void* end = std::memchr(from, '\0', N);
  if (!end) return false;
  to.assign(from, static_cast<const char*>(end));
  return true;
}

// The entry's flags, one bit each, in this order.
constexpr int kFlagCount = 18;
bool* info_flag(TermInfo& t, int i) {
  bool* const flags[kFlagCount] = {&t.found,     &t.cup,       &t.smcup,     &t.rmcup,     &t.ss,        &t.kmous,
                                   &t.bce,       &t.ech,       &t.rep,       &t.rgb,       &t.moves.bs,  &t.moves.cr,
                                   &t.moves.cub, &t.moves.cuf, &t.moves.cuu, &t.moves.cud, &t.moves.hpa, &t.moves.vpa};
  return flags[i];
}

}  // namespace

bool pack_terminfo(const std::string& name, const TermInfo& info, SharedTermInfo& out) {
  out = SharedTermInfo{};
  TermInfo t = info;
  std::uint32_t flags = 0;
  for (int i = 0; i < kFlagCount; ++i)
    if (*info_flag(t, i)) flags |= 1u << i;
  out.flags = flags;
  out.colors = info.colors;
  const bool ok = info.found && !name.empty() && put_string(out.enacs, info.enacs) && put_string(out.smacs, info.smacs) &&
                  put_string(out.rmacs, info.rmacs) && put_string(out.se, info.se) && put_string(out.acsc, info.acsc) &&
                  put_string(out.name, name);
  if (!ok) out = SharedTermInfo{};
  return ok;
}

bool unpack_terminfo(const SharedTermInfo& in, const std::string& name, TermInfo& out) {
  std::string found;
  TermInfo t;
  if (!get_string(in.name, found) || found.empty() || found != name || !get_string(in.enacs, t.enacs) ||
      !get_string(in.smacs, t.smacs) || !get_string(in.rmacs, t.rmacs) || !get_string(in.se, t.se) ||
      !get_string(in.acsc, t.acsc))
    return false;
  for (int i = 0; i < kFlagCount; ++i) *info_flag(t, i) = (in.flags >> i) & 1u;
  t.colors = in.colors < -1 ? -1 : in.colors;
  if (!t.found) return false;
  out = t;
  return true;
}

bool SharedImage::handed_down_terminfo(const std::string& name, TermInfo& info) {
  const int fd = named_image_fd(sizeof(Layout));
  if (fd < 0) return false;
  std::uint32_t magic = 0;
  SharedTermInfo shared;
  if (::pread(fd, &magic, sizeof magic, offsetof(Layout, image) + offsetof(ScreenImage, magic)) != sizeof magic ||
      magic != kMagic || ::pread(fd, &shared, sizeof shared, offsetof(Layout, terminfo)) != sizeof shared)
    return false;
  if (!unpack_terminfo(shared, name, info)) return false;
  trace_note("terminfo: the entry as the program that started this one read it");
  return true;
}

void SharedImage::hand_down_terminfo(const std::string& name, const TermInfo& info) {
  if (inherited_) return;
  pack_terminfo(name, info, *terminfo_);
}

SharedImage::SharedImage(std::uint64_t terminal) {
  if (const int fd = named_image_fd(sizeof(Layout)); fd >= 0) {
    void* m = ::mmap(nullptr, sizeof(Layout), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (m != MAP_FAILED) {
      auto* l = static_cast<Layout*>(m);
      ScreenImage* s = &l->image;
      if (s->magic == kMagic && s->size == sizeof(ScreenImage) && s->terminal == terminal) {
        img_ = s;
        handoff_ = &l->handoff;
        terminfo_ = &l->terminfo;
        fd_ = fd;
        inherited_ = true;
        if (trace_on()) trace_note("hand-off: the image of the program that started this one, fd " + std::to_string(fd));
        distrust();
        return;
      }
      ::munmap(m, sizeof(Layout));
    }
  }
  const int fd = ::memfd_create("kv-screen", 0);  // inherited by the programs we start
  if (fd >= 0 && size_quietly(fd, sizeof(Layout))) {
    void* m = ::mmap(nullptr, sizeof(Layout), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (m != MAP_FAILED) {
      img_ = &static_cast<Layout*>(m)->image;
      handoff_ = &static_cast<Layout*>(m)->handoff;
      terminfo_ = &static_cast<Layout*>(m)->terminfo;
      fd_ = fd;
      name_in_environment(true);
    }
  }
  if (!img_) {
    if (fd >= 0) ::close(fd);
    name_in_environment(false);
    img_ = &local_.image;
    handoff_ = &local_.handoff;
    terminfo_ = &local_.terminfo;
  }
  handoff_->ticket = 0;
  *terminfo_ = SharedTermInfo{};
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

const Cell* SharedImage::vouched(int rows, int cols, bool own_too) const {
  const ScreenHandoff& h = *handoff_;
  const bool own = h.ticket != 0 && h.ticket == given_;
  const bool ok = h.ticket != 0 && (!own || own_too) && h.rows == rows && h.cols == cols;
  if (trace_on())
    trace_note("hand-off: ticket " + std::to_string(h.ticket) + (own ? " (our own)" : "") +
               (ok ? " trusted" : " not trusted") + (own && own_too ? ", nothing written since," : "") + " at " +
               std::to_string(rows) + "x" + std::to_string(cols));
  return ok ? h.cells : nullptr;
}

const Cell* SharedImage::take_over(int rows, int cols) {
  if (!inherited_) return nullptr;
  const Cell* c = vouched(rows, cols);
  given_ = handoff_->ticket;  // what we hand back must differ from it
  handoff_->ticket = 0;
  return c;
}

const Cell* SharedImage::take_back(int rows, int cols, bool untouched) {
  const Cell* c = vouched(rows, cols, untouched);
  given_ = 0;
  handoff_->ticket = 0;
  return c;
}

}  // namespace kv::platform
