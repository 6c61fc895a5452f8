// Pseudo-terminal runner and libvterm screen reader for end-to-end tests.
#include "tests/harness/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#ifndef KV_BIN_DIR
#error "KV_BIN_DIR must name the build's bin directory"
#endif

namespace kvtest {

namespace {

using Clock = std::chrono::steady_clock;

// ANSI colour numbers run red-green-blue from bit 0, the PC's blue-green-red.
constexpr int ansi_to_pc(int idx) {
  return (idx & 8) | ((idx & 1) << 2) | (idx & 2) | ((idx & 4) >> 2);
}

// The PC's sixteen colours as VGA shows them (00/55/AA/FF steps, brown
// AA5500), for cells sent RGB or 256-colour codes: the nearest is the PC
// colour meant.
constexpr unsigned char kPcRgb[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};

int nearest_pc(int r, int g, int b) {
  int best = 0;
  long best_d = -1;
  for (int i = 0; i < 16; ++i) {
    long dr = r - kPcRgb[i][0], dg = g - kPcRgb[i][1], db = b - kPcRgb[i][2];
    long d = dr * dr + dg * dg + db * db;
    if (best_d < 0 || d < best_d) {
      best_d = d;
      best = i;
    }
  }
  return best;
}

// A libvterm cell as a code page 437 code and a PC attribute byte.
Cell read_cell(VTermScreen* screen, int row, int col) {
  Cell c;
  VTermScreenCell vc;
  VTermPos pos{row, col};
  if (!vterm_screen_get_cell(screen, pos, &vc)) return c;
  char32_t u = vc.chars[0];
  if (u == static_cast<char32_t>(-1)) u = 0;  // right half of a wide character
  int code = unicode_to_cp437(u);
  c.ch = static_cast<std::uint8_t>(code < 0 ? 0 : code);

  auto colour = [&](VTermColor value, bool fg) {
    if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&value) : VTERM_COLOR_IS_DEFAULT_BG(&value))
      return fg ? 7 : 0;
    if (VTERM_COLOR_IS_INDEXED(&value) && value.indexed.idx < 16)
      return ansi_to_pc(value.indexed.idx);
    vterm_screen_convert_color_to_rgb(screen, &value);
    return nearest_pc(value.rgb.red, value.rgb.green, value.rgb.blue);
  };
  int fg = colour(vc.fg, true);
  int bg = colour(vc.bg, false);
  if (vc.attrs.reverse) std::swap(fg, bg);
  c.attr = static_cast<std::uint8_t>(((bg & 7) << 4) | (fg & 15) | (vc.attrs.blink ? 0x80 : 0));
  return c;
}

// A cell's colours as the terminal shows them, 0xRRGGBB.
Rgb read_rgb(VTermScreen* screen, int row, int col) {
  VTermScreenCell vc;
  VTermPos pos{row, col};
  if (!vterm_screen_get_cell(screen, pos, &vc)) return {};
  auto value = [&](VTermColor c) {
    vterm_screen_convert_color_to_rgb(screen, &c);
    return static_cast<std::uint32_t>(c.rgb.red) << 16 | static_cast<std::uint32_t>(c.rgb.green) << 8 | c.rgb.blue;
  };
  return Rgb{value(vc.fg), value(vc.bg)};
}

// The modes a libvterm screen reports through its property callback, kept
// in the fields of the same names of `seen`.
template <class Seen>
int note_prop(Seen& seen, VTermProp prop, VTermValue* val) {
  switch (prop) {
    case VTERM_PROP_ALTSCREEN: seen.altscreen = val->boolean; break;
    case VTERM_PROP_CURSORVISIBLE: seen.cursor_visible = val->boolean; break;
    case VTERM_PROP_MOUSE: seen.mouse_mode = val->number; break;
    case VTERM_PROP_CURSORSHAPE: seen.cursor_shape = val->number; break;
    default: break;
  }
  return 1;
}

VTermPos cursor_of(VTerm* vt) {
  VTermPos p;
  vterm_state_get_cursorpos(vterm_obtain_state(vt), &p);
  return p;
}

}  // namespace

struct Pty::Impl {
  pid_t pid = -1;
  int master = -1;
  int slave = -1;  // kept open so the settings can be read after the child ends
  std::string slave_path;
  bool reaped = false;
  int status = -1;
  std::string out;
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  int rows = 25, cols = 80;
  bool altscreen = false;
  bool cursor_visible = true;
  int mouse_mode = 0;
  int cursor_shape = 1;
  int scrolls = 0;
  int bells = 0;
  std::string replies;
  bool reading = false;
  // Inside a synchronized update of the program's: the screen is half
  // drawn, so conditions wait for its end.
  bool in_frame = false;
  std::size_t frame_scan = 0;

  // A frame is pending while the program, still running, is inside one.
  bool frame_pending() {
    if (!in_frame) return false;
    reap(false);
    return !reaped;
  }

  void track_frames() {
    static constexpr std::string_view kBegin = "\x1b[?2026h", kEnd = "\x1b[?2026l";
    std::size_t from = frame_scan > kBegin.size() ? frame_scan - kBegin.size() : 0;
    std::size_t b = out.rfind(kBegin), e = out.rfind(kEnd);
    if (b != std::string::npos && b >= from && (e == std::string::npos || e < b)) in_frame = true;
    else if (e != std::string::npos && e >= from) in_frame = false;
    frame_scan = out.size();
  }

  static int on_prop(VTermProp prop, VTermValue* val, void* user) {
    return note_prop(*static_cast<Impl*>(user), prop, val);
  }
  static int on_moverect(VTermRect dest, VTermRect src, void* user) {
    // Rows moving up or down: the terminal scrolled (or lines were
    // inserted or deleted).
    if (dest.start_row != src.start_row) ++static_cast<Impl*>(user)->scrolls;
    return 0;
  }
  static int on_bell(void* user) {
    ++static_cast<Impl*>(user)->bells;
    return 1;
  }
  static void on_output(const char* s, size_t len, void* user) {
    // The terminal's answers to queries (cursor position, device
    // attributes) go back to the program as a real terminal's would,
    // once libvterm has finished with the bytes that asked.
    static_cast<Impl*>(user)->replies.append(s, len);
  }

  void write_all(std::string_view bytes) {
    while (!bytes.empty() && master >= 0) {
      ssize_t n = ::write(master, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        // The program is not reading: take its output meanwhile so
        // neither side blocks for good.
        struct pollfd p = {master, POLLOUT | POLLIN, 0};
        ::poll(&p, 1, 50);
        if (p.revents & POLLIN) read_some(0);
        continue;
      }
      return;
    }
  }

  // Reads what is there, waiting up to timeout_ms for the first bytes.
  bool read_some(int timeout_ms) {
    if (master < 0) return false;
    struct pollfd p = {master, POLLIN, 0};
    int r = ::poll(&p, 1, timeout_ms);
    if (r <= 0) return false;
    bool got = false;
    char buf[8192];
    for (;;) {
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n > 0) {
        out.append(buf, static_cast<std::size_t>(n));
        vterm_input_write(vt, buf, static_cast<std::size_t>(n));
        got = true;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      break;  // EAGAIN, EIO (no slave left) or end
    }
    if (got) {
      vterm_screen_flush_damage(screen);
      track_frames();
    }
    if (!reading && !replies.empty()) {
      reading = true;  // a reply that cannot go out at once must not recurse
      std::string pending;
      pending.swap(replies);
      write_all(pending);
      reading = false;
    }
    return got;
  }

  void reap(bool block) {
    if (reaped || pid <= 0) return;
    int st = 0;
    pid_t r;
    do {
      r = ::waitpid(pid, &st, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == pid) {
      reaped = true;
      if (WIFEXITED(st)) status = WEXITSTATUS(st);
      else if (WIFSIGNALED(st)) status = 128 + WTERMSIG(st);
    } else if (r < 0) {
      reaped = true;  // not our child any more
    }
  }
};

Pty::Pty(const Options& opts) : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.rows = opts.rows;
  m.cols = opts.cols;
  if (opts.argv.empty()) throw std::invalid_argument("Pty: empty argv");

  m.vt = vterm_new(m.rows, m.cols);
  vterm_set_utf8(m.vt, opts.utf8 ? 1 : 0);
  vterm_output_set_callback(m.vt, &Impl::on_output, &m);
  m.screen = vterm_obtain_screen(m.vt);
  vterm_screen_enable_altscreen(m.screen, 1);
  static const VTermScreenCallbacks cbs = {
      nullptr, &Impl::on_moverect, nullptr, &Impl::on_prop, &Impl::on_bell,
      nullptr, nullptr, nullptr};
  vterm_screen_set_callbacks(m.screen, &cbs, &m);
  vterm_screen_reset(m.screen, 1);

  // Everything the child needs is prepared before the fork.
  std::vector<std::string> env_strings;
  {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string s(*e);
      auto eq = s.find('=');
      if (eq != std::string::npos) env[s.substr(0, eq)] = s.substr(eq + 1);
    }
    env["TERM"] = "xterm-256color";
    // The terminal's character set is the locale's, whatever the test was
    // started under.
    env["LC_ALL"] = opts.utf8 ? "C.UTF-8" : "C";
    // The Esc timeout is a local terminal's, whatever link the test came by.
    env.erase("ESCDELAY");
    env.erase("SSH_CONNECTION");
    for (const auto& [k, v] : opts.env) env[k] = v;
    for (const auto& k : opts.unset_env) env.erase(k);
    for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);
  }
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = opts.argv;
  std::vector<char*> argv;
  for (auto& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);

  struct winsize ws {};
  ws.ws_row = static_cast<unsigned short>(m.rows);
  ws.ws_col = static_cast<unsigned short>(m.cols);
  int master = -1, slave = -1;
  char name[256] = {0};
  if (::openpty(&master, &slave, name, nullptr, &ws) != 0)
    throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
  m.slave_path = name;

  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(master);
    ::close(slave);
    throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  }
  if (pid == 0) {
    // Own session, the pty as controlling terminal and standard streams.
    ::close(master);
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    if (slave > 2) ::close(slave);
    // Default signal dispositions and an empty mask, whatever gtest set.
    for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!opts.cwd.empty() && ::chdir(opts.cwd.c_str()) != 0) _exit(126);
    if (std::strchr(argv[0], '/')) ::execve(argv[0], argv.data(), envp.data());
    else ::execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  m.pid = pid;
  m.master = master;
  m.slave = slave;
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
}

Pty::~Pty() {
  Impl& m = *impl_;
  if (!m.reaped && m.pid > 0) {
    ::kill(-m.pid, SIGKILL);
    ::kill(m.pid, SIGKILL);
    m.reap(true);
  }
  if (m.master >= 0) ::close(m.master);
  if (m.slave >= 0) ::close(m.slave);
  if (m.vt) vterm_free(m.vt);
}

pid_t Pty::pid() const { return impl_->pid; }

void Pty::send(std::string_view bytes) { impl_->write_all(bytes); }

void Pty::send_esc() {
  impl_->write_all("\x1b");
  // Input pacing: the program takes a lone ESC as the Esc key only once
  // no further byte has followed for a while.
  auto until = Clock::now() + std::chrono::milliseconds(100);
  while (Clock::now() < until) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (!impl_->read_some(static_cast<int>(left.count()) + 1) && impl_->master < 0)
      std::this_thread::sleep_for(left);
  }
}

namespace {
std::string sgr_mouse(int b, int row, int col, char final_ch) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "\x1b[<%d;%d;%d%c", b, col + 1, row + 1, final_ch);
  return buf;
}
}  // namespace

void Pty::mouse_press(int row, int col, int button) {
  send(sgr_mouse(button, row, col, 'M'));
}
void Pty::mouse_release(int row, int col, int button) {
  send(sgr_mouse(button, row, col, 'm'));
}
void Pty::mouse_move(int row, int col) { send(sgr_mouse(32 + 3, row, col, 'M')); }
void Pty::click(int row, int col) {
  send(sgr_mouse(0, row, col, 'M') + sgr_mouse(0, row, col, 'm'));
}

bool Pty::wait_for(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    impl_->read_some(0);
    if (!impl_->frame_pending() && cond()) return true;
    auto now = Clock::now();
    if (now >= deadline) return false;
    // Wake on output, or after a short while for conditions that do not
    // show on the screen (files, the child's end).
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    int slice = static_cast<int>(left < 20 ? left + 1 : 20);
    if (impl_->master >= 0) impl_->read_some(slice);
    else std::this_thread::sleep_for(std::chrono::milliseconds(slice));
  }
}

bool Pty::wait_text(std::string_view text, std::chrono::milliseconds timeout) {
  return wait_for([&] { return screen_contains(text); }, timeout);
}

bool Pty::wait_row(int row, std::string_view text, std::chrono::milliseconds timeout) {
  return wait_for([&] { return row_contains(row, text); }, timeout);
}

int Pty::wait_exit(std::chrono::milliseconds timeout) {
  bool done = wait_for(
      [&] {
        impl_->reap(false);
        return impl_->reaped;
      },
      timeout);
  if (!done) return -1;
  // What the program wrote before it ended is still in the pty.
  while (impl_->read_some(0)) {
  }
  return impl_->status;
}

bool Pty::exited() const {
  impl_->reap(false);
  return impl_->reaped;
}

void Pty::pump() { impl_->read_some(0); }

Cell Pty::cell(int row, int col) const { return read_cell(impl_->screen, row, col); }

Rgb Pty::rgb(int row, int col) const { return read_rgb(impl_->screen, row, col); }

char32_t Pty::cell_unicode(int row, int col) const {
  VTermScreenCell vc;
  if (!vterm_screen_get_cell(impl_->screen, VTermPos{row, col}, &vc)) return 0;
  return vc.chars[0];
}

std::string Pty::row_text(int row) const {
  std::string s;
  for (int c = 0; c < impl_->cols; ++c) s += static_cast<char>(cell(row, c).ch);
  return s;
}

std::string Pty::text(int row, int col, int len) const {
  std::string s;
  for (int c = col; c < col + len && c < impl_->cols; ++c) s += static_cast<char>(cell(row, c).ch);
  return s;
}

std::string Pty::screen_text() const {
  std::string s;
  for (int r = 0; r < impl_->rows; ++r) {
    if (r) s += '\n';
    s += row_text(r);
  }
  return s;
}

bool Pty::screen_contains(std::string_view text) const {
  for (int r = 0; r < impl_->rows; ++r)
    if (row_contains(r, text)) return true;
  return false;
}

bool Pty::row_contains(int row, std::string_view text) const {
  return row_text(row).find(text) != std::string::npos;
}

std::string Pty::dump() const {
  std::ostringstream o;
  o << "screen " << impl_->rows << "x" << impl_->cols << ", cursor " << cursor_row() << ","
    << cursor_col() << (cursor_visible() ? " shown" : " hidden")
    << (alt_screen() ? ", alternate screen" : ", normal screen") << "\n";
  for (int r = 0; r < impl_->rows; ++r) {
    char num[16];
    std::snprintf(num, sizeof num, "%2d|", r);
    o << num << utf8(row_text(r)) << "|\n";
  }
  return o.str();
}

int Pty::cursor_row() const { return cursor_of(impl_->vt).row; }

int Pty::cursor_col() const { return cursor_of(impl_->vt).col; }

bool Pty::cursor_visible() const { return impl_->cursor_visible; }
bool Pty::alt_screen() const { return impl_->altscreen; }
int Pty::mouse_mode() const { return impl_->mouse_mode; }
int Pty::cursor_shape() const { return impl_->cursor_shape; }
int Pty::scroll_count() const { return impl_->scrolls; }
int Pty::bell_count() const { return impl_->bells; }
int Pty::rows() const { return impl_->rows; }
int Pty::cols() const { return impl_->cols; }

const std::string& Pty::output() const { return impl_->out; }

void Pty::resize(int rows, int cols) {
  impl_->read_some(0);
  impl_->rows = rows;
  impl_->cols = cols;
  vterm_set_size(impl_->vt, rows, cols);
  struct winsize ws {};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  if (impl_->master >= 0) ::ioctl(impl_->master, TIOCSWINSZ, &ws);
}

void Pty::hangup() {
  impl_->read_some(0);
  if (impl_->master >= 0) ::close(impl_->master);
  impl_->master = -1;
}

unsigned Pty::termios_lflag() const {
  struct termios t {};
  int fd = impl_->slave >= 0 ? impl_->slave : impl_->master;
  if (fd < 0 || ::tcgetattr(fd, &t) != 0) return 0;
  return static_cast<unsigned>(t.c_lflag);
}

int Pty::pending_input() const {
  int n = 0;
  // The slave side's input queue: what the program would read next.
  if (impl_->slave < 0 || ::ioctl(impl_->slave, FIONREAD, &n) != 0) return -1;
  return n;
}

bool Pty::termios_echo() const { return (termios_lflag() & ECHO) != 0; }
bool Pty::termios_canonical() const { return (termios_lflag() & ICANON) != 0; }

std::string Pty::slave_name() const { return impl_->slave_path; }

struct VtScreen::Impl {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  std::string fed;
  bool altscreen = false;
  bool cursor_visible = true;
  int mouse_mode = 0;
  int cursor_shape = 1;

  static int on_prop(VTermProp prop, VTermValue* val, void* user) {
    return note_prop(*static_cast<Impl*>(user), prop, val);
  }
};

VtScreen::VtScreen(int rows, int cols) : impl_(std::make_unique<Impl>()) {
  impl_->vt = vterm_new(rows, cols);
  vterm_set_utf8(impl_->vt, 1);
  impl_->screen = vterm_obtain_screen(impl_->vt);
  static VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.settermprop = &Impl::on_prop;
    return c;
  }();
  vterm_screen_set_callbacks(impl_->screen, &callbacks, impl_.get());
  vterm_screen_enable_altscreen(impl_->screen, 1);
  vterm_screen_reset(impl_->screen, 1);
}

VtScreen::~VtScreen() { vterm_free(impl_->vt); }

void VtScreen::feed(std::string_view bytes) {
  vterm_input_write(impl_->vt, bytes.data(), bytes.size());
  vterm_screen_flush_damage(impl_->screen);
  impl_->fed += bytes;
}

Cell VtScreen::cell(int row, int col) const { return read_cell(impl_->screen, row, col); }

Rgb VtScreen::rgb(int row, int col) const { return read_rgb(impl_->screen, row, col); }

int VtScreen::cursor_row() const { return cursor_of(impl_->vt).row; }

int VtScreen::cursor_col() const { return cursor_of(impl_->vt).col; }

bool VtScreen::cursor_visible() const { return impl_->cursor_visible; }
bool VtScreen::alt_screen() const { return impl_->altscreen; }
int VtScreen::cursor_shape() const { return impl_->cursor_shape; }
int VtScreen::mouse_mode() const { return impl_->mouse_mode; }
const std::string& VtScreen::fed() const { return impl_->fed; }

std::string bin_dir() { return KV_BIN_DIR; }

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "kvtest.XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

TmpCwd::TmpCwd() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "kvtest.XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
  old_ = std::filesystem::current_path().string();
  std::filesystem::current_path(path_);
}

TmpCwd::~TmpCwd() { leave(); }

bool TmpCwd::leave() {
  if (left_) return true;
  left_ = true;
  std::error_code back, gone;
  std::filesystem::current_path(old_, back);
  std::filesystem::remove_all(path_, gone);
  return !back && !gone && !std::filesystem::exists(path_);
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return {};
  std::ostringstream o;
  o << f.rdbuf();
  return o.str();
}

void write_file(const std::string& path, std::string_view data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
}

void write_script(const std::string& path, std::string_view body) {
  write_file(path, "#!/bin/sh\n" + std::string(body) + "\n");
  ::chmod(path.c_str(), 0755);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

int make_home(const std::string& dir) {
  const std::string cmd =
      "KORVANE_BIN='" + bin_dir() + "' sh '" KV_SOURCE_DIR "/scripts/mkhome' '" + dir + "'";
  return std::system(cmd.c_str());
}

int import_items(const std::string& item_file, std::string_view lines) {
  TempDir text;
  const std::string input = text.path() + "/items.txt";
  write_file(input, lines);
  // The text as the tests write it: escapes, whatever the caller's locale.
  const std::string cmd =
      "env -u KORVANE_ITEMS_UTF8 LC_ALL=C '" + bin_dir() + "/kvitems' import '" + item_file + "' < '" + input + "'";
  return std::system(cmd.c_str());
}

}  // namespace kvtest
