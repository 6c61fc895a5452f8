// The terminal layer: raw keyboard, the screen image (shared with the
// programs of the system that this one starts), flushing, signals and
// every way out.
//
// Design of the two screens.  Text mode 3 is the terminal's alternate
// screen, drawn cell by cell from the image.  The mode a program finds
// when a shell started it stands for the terminal's own screen, whose
// contents we do not know: there the image is kept but never painted, so
// restoring a saved (unknown) screen or placing the cursor cannot damage
// the user's screen; text written at the cursor (error screens drawn
// before any mode switch) goes to the terminal as plain lines, so it stays
// readable above the shell prompt.  A program that ends in mode 3 without
// having set the mode back (a report meant to stay) leaves the alternate
// screen and writes the screen's text to the normal screen.
//
// Input.  Bytes are read only when a key or mouse report is wanted, and
// then only what has arrived.  While no mouse reports are asked for, the
// key-waiting test only peeks (poll without read), so a key it sees but
// nobody reads stays in the terminal for the next program (the shell).
// Bytes read but not consumed when a program ends are lost to the shell:
// the price of decoding escape sequences.
#include "platform/term.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/terminal.h"

namespace kv::platform {

constexpr std::string_view kSyncBegin = "\x1b[?2026h";
constexpr std::string_view kSyncEnd = "\x1b[?2026l";

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kMagic = 0x4B565331;
constexpr int kKeyWaitMs = 20;
constexpr std::size_t kMaxMouseQueue = 256;

constexpr std::string_view kMouseOn = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
constexpr std::string_view kMouseOff = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";

volatile std::sig_atomic_t g_quit_signal = 0;
volatile std::sig_atomic_t g_winch = 0;
volatile std::sig_atomic_t g_cont = 0;
volatile std::sig_atomic_t g_tstp = 0;
int g_wake_fd = -1;

extern "C" void on_signal(int sig) {
  const int saved = errno;
  if (sig == SIGWINCH) {
    g_winch = 1;
  } else if (sig == SIGCONT) {
    g_cont = 1;
  } else if (sig == SIGTSTP) {
    g_tstp = 1;
  } else {
    g_quit_signal = sig;
  }
  if (g_wake_fd >= 0) {
    const char b = 0;
    (void)!::write(g_wake_fd, &b, 1);
  }
  errno = saved;
}

// No restart: a blocking wait returns and looks at the flag.
void catch_signal(int sig) {
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  ::sigaction(sig, &sa, nullptr);
}

int ms_until(Clock::time_point t) {
  const auto d = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
  return d < 0 ? 0 : static_cast<int>(d);
}

class Terminal {
 public:
  Terminal() { init(); }
  ~Terminal() { restore(true); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  ScreenImage& img() { return *img_; }
  std::uint8_t attr = 0x07;

  bool line_mode() const { return !out_esc_ || img_->mode != kModeText3; }

  void set_mode(int mode) {
    const int m = mode == kModeText3 ? kModeText3 : kModeTerminal;
    const int old = img_->mode;
    flush();
    image_set_mode(*img_, m);
    if (out_esc_ && !suspended_) {
      if (old != kModeText3 && m == kModeText3) {
        if (has_alt_) out_ += "\x1b[?1049h";
        enter_text_mode_settings();
      } else if (old == kModeText3 && m != kModeText3) {
        out_ += "\x1b[0m";
        leave_text_mode_settings();
        // Without an alternate screen the user's screen is gone: a clean one.
        out_ += has_alt_ ? "\x1b[?1049l\x1b[?25h" : "\x1b[H\x1b[2J\x1b[?25h";
      }
    }
    shown_valid_ = false;
    stream_valid_ = false;
    stream_col_ = 0;
  }

  void line_text(std::string_view plain, std::uint8_t a) {
    const bool colour = out_esc_ && a != 0x07;
    if (colour) out_ += attr_sgr(a);
    for (char c : plain) {
      switch (c) {
        case '\n':
          out_ += out_esc_ ? "\r\n" : "\n";
          ++stream_row_;
          stream_col_ = 0;
          break;
        case '\r':
          if (out_esc_) {
            out_ += '\r';
            stream_col_ = 0;
          }
          break;
        case '\b':
        case '\a':
          if (out_esc_) out_ += c;
          break;
        default:
          out_ += c;
          if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++stream_col_;
      }
    }
    if (colour) out_ += "\x1b[0m";
    // At once, so that lines keep their order with what goes to the
    // error stream.
    flush();
  }

  void line_clear() {
    if (stream_col_ > 0) out_ += out_esc_ ? "\r\n" : "\n";
    stream_col_ = 0;
    stream_row_ = 0;
    stream_valid_ = true;
  }

  void line_cursor(int row) {
    if (!stream_valid_) return;
    if (row < stream_row_) {
      stream_valid_ = false;
      return;
    }
    for (; stream_row_ < row; ++stream_row_) out_ += out_esc_ ? "\r\n" : "\n";
    stream_col_ = 0;
  }

  void cursor_shape_changed() {
    if (line_mode() && out_esc_ && !suspended_) out_ += img_->cursor_shape ? "\x1b[?25h" : "\x1b[?25l";
  }

  void bell() {
    if (out_esc_) out_ += '\a';
  }

  void flush() {
    if (suspended_) return;
    if (out_esc_ && img_->mode == kModeText3) {
      if (term_rows_ < kRows || term_cols_ < kCols) {
        if (!small_shown_) {
          std::string note = "The screen needs a terminal of 80 x 25 or more.";
          note.resize(std::min<std::size_t>(note.size(), term_cols_ > 1 ? term_cols_ - 1 : 0));
          out_ += "\x1b[0m\x1b[?25l\x1b[H\x1b[2J" + note;
          small_shown_ = true;
        }
        shown_valid_ = false;
      } else {
        small_shown_ = false;
        frame_from_image(*img_, pointer_shown_, pointer_row_, pointer_col_, want_);
        // Bracketed as one synchronized update, so terminals that know the
        // mode never show half a frame (others ignore it).
        const std::string frame = render_frame(want_, shown_valid_ ? &shown_ : nullptr, term_rows_, term_cols_);
        if (!frame.empty()) {
          out_ += kSyncBegin;
          out_ += frame;
          out_ += kSyncEnd;
        }
        shown_ = want_;
        shown_valid_ = true;
      }
    }
    if (!out_.empty()) {
      write_all(out_);
      out_.clear();
    }
  }

  bool key_waiting() {
    check_signals();
    if (!keys_.empty()) return true;
    end_if_input_over();
    if (in_tty_ && !mouse_wanted_ && dec_.pending.empty()) {
      flush();
      // Peek only: a key nobody reads stays for the next program.
      pollfd fds[2] = {{0, POLLIN, 0}, {wake_r_, POLLIN, 0}};
      const int r = ::poll(fds, 2, kKeyWaitMs);
      if (r > 0 && fds[1].revents) {
        drain_wake();
        check_signals();
      }
      if (r > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
        int avail = 0;
        if (::ioctl(0, FIONREAD, &avail) == 0 && avail > 0) return true;
        read_some();
        if (keys_.empty()) end_if_input_over();
      }
      return !keys_.empty();
    }
    pump(kKeyWaitMs, true);  // flushes before it waits
    if (keys_.empty()) end_if_input_over();
    return !keys_.empty();
  }

  Key read_key() {
    for (;;) {
      check_signals();
      if (!keys_.empty()) {
        const Key k = keys_.front();
        keys_.pop_front();
        return k;
      }
      end_if_input_over();
      pump(-1, false);  // flushes before it waits
    }
  }

  Key peek_key(bool& ok) {
    check_signals();
    if (keys_.empty()) read_available();
    ok = !keys_.empty();
    return ok ? keys_.front() : Key{};
  }

  std::vector<MouseReport> take_mouse() {
    check_signals();
    read_available();
    std::vector<MouseReport> out(mouse_.begin(), mouse_.end());
    mouse_.clear();
    return out;
  }

  void delay(unsigned ms) {
    check_signals();
    flush();
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      const int left = ms_until(end);
      if (left <= 0) return;
      pollfd fd{wake_r_, POLLIN, 0};
      if (::poll(&fd, 1, left) > 0) {
        drain_wake();
        check_signals();
        flush();
      }
    }
  }

  bool can_report_mouse() const { return in_tty_ && out_esc_ && term_name_ != "linux"; }

  void set_mouse(bool on) {
    mouse_wanted_ = on;
    apply_mouse();
  }

  void set_pointer(bool shown, int row, int col) {
    pointer_shown_ = shown;
    pointer_row_ = row;
    pointer_col_ = col;
  }

  // Programs of the system started from here share the screen image;
  // any other program gets neither the descriptor nor its name.
  void share_image(bool share) {
    if (image_fd_ < 0) return;
    const int flags = ::fcntl(image_fd_, F_GETFD);
    if (flags >= 0) ::fcntl(image_fd_, F_SETFD, share ? flags & ~FD_CLOEXEC : flags | FD_CLOEXEC);
    if (share)
      ::setenv(kScreenFdVar, std::to_string(image_fd_).c_str(), 1);
    else
      ::unsetenv(kScreenFdVar);
  }

  void suspend() {
    check_signals();
    give_back(false);
    suspended_ = true;
  }

  void resume() {
    if (!suspended_) return;
    suspended_ = false;
    sanitize();  // the child may have left anything there
    // Ctrl-C, Ctrl-\ and Ctrl-Z typed while the child ran were meant for it.
    if (g_quit_signal == SIGINT || g_quit_signal == SIGQUIT) g_quit_signal = 0;
    g_tstp = 0;
    reapply();
    check_signals();
  }

 private:
  void init() {
    in_tty_ = ::isatty(0) == 1;
    const bool out_tty = ::isatty(1) == 1;
    const char* t = std::getenv("TERM");
    term_name_ = t ? t : "";
    out_esc_ = out_tty && !term_name_.empty() && term_name_ != "dumb";
    shape_ok_ = term_name_ != "linux";
    has_alt_ = term_name_ != "linux";
    attach_image(out_tty);
    if (in_tty_ && ::tcgetattr(0, &saved_) == 0) {
      have_saved_ = true;
      make_raw();
    } else {
      in_tty_ = false;
    }
    int p[2];
    if (::pipe2(p, O_CLOEXEC | O_NONBLOCK) == 0) {
      wake_r_ = p[0];
      g_wake_fd = p[1];
    }
    // A signal the program was started with ignored stays ignored.
    for (int s : {SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGTSTP, SIGWINCH, SIGCONT}) {
      struct sigaction old {};
      if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
      catch_signal(s);
    }
    query_size();
    attr = image_cursor_attr(*img_);
    if (out_esc_ && img_->mode == kModeText3) enter_text_mode_settings();
  }

  // The image of the program that started this one, when it names one for
  // this same terminal; otherwise a new one that our children will find.
  void attach_image(bool out_tty) {
    std::uint64_t term = 0;
    struct stat st {};
    if (out_tty && ::fstat(1, &st) == 0) term = static_cast<std::uint64_t>(st.st_rdev);
    if (const char* v = std::getenv(kScreenFdVar)) {
      char* end = nullptr;
      const long fd = std::strtol(v, &end, 10);
      if (end != v && *end == '\0' && fd > 2 && fd < 65536 && ::fstat(static_cast<int>(fd), &st) == 0 &&
          S_ISREG(st.st_mode) && st.st_size == static_cast<off_t>(sizeof(ScreenImage))) {
        void* m = ::mmap(nullptr, sizeof(ScreenImage), PROT_READ | PROT_WRITE, MAP_SHARED, static_cast<int>(fd), 0);
        if (m != MAP_FAILED) {
          auto* s = static_cast<ScreenImage*>(m);
          if (s->magic == kMagic && s->size == sizeof(ScreenImage) && s->terminal == term) {
            img_ = s;
            image_fd_ = static_cast<int>(fd);
            top_ = false;
            sanitize();
            return;
          }
          ::munmap(m, sizeof(ScreenImage));
        }
      }
    }
    top_ = true;
    const int fd = ::memfd_create("kv-screen", 0);  // inherited by the programs we start
    if (fd >= 0 && ::ftruncate(fd, sizeof(ScreenImage)) == 0) {
      void* m = ::mmap(nullptr, sizeof(ScreenImage), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (m != MAP_FAILED) {
        img_ = static_cast<ScreenImage*>(m);
        image_fd_ = fd;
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
    img_->terminal = term;
    image_set_mode(*img_, kModeTerminal);
  }

  // The terminal as the program found it, for a child or a stop; a stop
  // of the program that owns the alternate screen shows the user's screen.
  void give_back(bool leave_alt) {
    flush();
    if (out_esc_) {
      std::string s = undo_settings();
      // The child writes where the screen's cursor is, hidden or not.
      if (img_->mode == kModeText3 && term_rows_ >= kRows && term_cols_ >= kCols)
        s += "\x1b[" + std::to_string(img_->cur_row + 1) + ";" + std::to_string(img_->cur_col + 1) + "H";
      s += "\x1b[?25h";
      if (leave_alt) s += "\x1b[?1049l";
      write_all(s);
    }
    leave_raw();
    shown_valid_ = false;
  }

  // SIGTSTP: give the terminal back, stop, and take it back when continued.
  void stop_here() {
    const bool alt = top_ && has_alt_ && out_esc_ && img_->mode == kModeText3;
    give_back(alt);
    ::signal(SIGTSTP, SIG_DFL);
    ::raise(SIGTSTP);
    catch_signal(SIGTSTP);
    if (alt) out_ += "\x1b[?1049h";
    reapply();
  }

  void sanitize() {
    image_clamp_cursor(*img_);
    if (img_->mode != kModeText3) img_->mode = kModeTerminal;
  }

  void leave_raw() {
    if (raw_) ::tcsetattr(0, TCSANOW, &saved_);
    raw_ = false;
  }

  // The bytes that undo what this program asked of the terminal: mouse
  // reports, colours, autowrap and the cursor shape.
  std::string undo_settings() {
    std::string s;
    if (mouse_active_) s += kMouseOff;
    mouse_active_ = false;
    s += "\x1b[0m";
    leave_text_mode_settings(s);
    return s;
  }

  void make_raw() {
    if (!have_saved_) return;
    termios t = saved_;
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (::tcsetattr(0, TCSANOW, &t) == 0) raw_ = true;
  }

  void enter_text_mode_settings() {
    out_ += "\x1b[?7l";  // no autowrap: the bottom-right cell never scrolls
    autowrap_off_ = true;
    if (shape_ok_) {
      out_ += "\x1b[3 q";  // underline cursor
      shape_set_ = true;
    }
  }

  void leave_text_mode_settings() { leave_text_mode_settings(out_); }
  void leave_text_mode_settings(std::string& s) {
    if (autowrap_off_) s += "\x1b[?7h";
    autowrap_off_ = false;
    if (shape_set_) s += "\x1b[0 q";
    shape_set_ = false;
  }

  // After a child or a stop: whatever the terminal was left in, back to
  // the alternate screen (a child may have left it; 1047 keeps the user's
  // saved cursor), no margins, no origin mode, the ASCII character set.
  void reapply() {
    make_raw();
    query_size();
    if (out_esc_ && img_->mode == kModeText3) {
      if (has_alt_) out_ += "\x1b[?1047h";
      out_ += "\x1b[r\x1b[?6l\x1b(B";
      enter_text_mode_settings();
    }
    mouse_active_ = false;
    apply_mouse();
    shown_valid_ = false;
  }

  void apply_mouse() {
    if (suspended_ || !can_report_mouse()) return;
    if (mouse_wanted_ && !mouse_active_) out_ += kMouseOn;
    if (!mouse_wanted_ && mouse_active_) out_ += kMouseOff;
    mouse_active_ = mouse_wanted_;
  }

  void query_size() {
    winsize ws {};
    term_rows_ = kRows;
    term_cols_ = kCols;
    if (::ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      term_rows_ = ws.ws_row;
      term_cols_ = ws.ws_col;
    }
  }

  // Empties the self-pipe once a poll has seen it ready; the flags, set
  // before each byte is written, tell what came.
  void drain_wake() {
    char b[64];
    while (::read(wake_r_, b, sizeof b) > 0) {
    }
  }

  void check_signals() {
    if (g_winch) {
      g_winch = 0;
      query_size();
      shown_valid_ = false;
      small_shown_ = false;
    }
    if (g_cont) {
      g_cont = 0;
      if (!suspended_) reapply();
    }
    if (g_tstp) {
      g_tstp = 0;
      if (!suspended_) stop_here();
    }
    const int sig = g_quit_signal;
    if (sig == 0 || suspended_) return;
    g_quit_signal = 0;
    if (sig == SIGHUP) terminate();
    restore(false);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    ::_exit(128 + sig);
  }

  // End of input or a hung-up terminal: an orderly end.
  [[noreturn]] void terminate() {
    restore(false);
    std::exit(129);
  }

  void end_if_input_over() {
    if (in_eof_ && dec_.pending.empty() && keys_.empty()) terminate();
  }

  void decode(std::string_view bytes, bool final) {
    std::vector<Key> k;
    std::vector<MouseReport> m;
    decode_input(dec_, bytes, final, k, m);
    keys_.insert(keys_.end(), k.begin(), k.end());
    for (const MouseReport& r : m) {
      if (mouse_.size() >= kMaxMouseQueue) mouse_.pop_front();
      mouse_.push_back(r);
    }
  }

  // Reads the bytes of one key or report (poll said at least one byte is
  // there): never more than the sequence under way needs, so keys typed
  // ahead stay in the terminal until they are wanted.
  void read_some() {
    for (int i = 0; i < 64; ++i) {
      char b;
      const ssize_t got = ::read(0, &b, 1);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
      if (got <= 0) {
        in_eof_ = true;
        decode({}, true);
        return;
      }
      last_byte_ = Clock::now();
      decode(std::string_view(&b, 1), false);
      if (dec_.pending.empty()) return;
      int avail = 0;
      if (::ioctl(0, FIONREAD, &avail) != 0 || avail <= 0) return;
    }
  }

  // Waits up to timeout_ms (-1: no limit) for input or a signal; reads
  // what has arrived.
  bool wait_input(int timeout_ms) {
    pollfd fds[2] = {{in_eof_ ? -1 : 0, POLLIN, 0}, {wake_r_, POLLIN, 0}};
    const int r = ::poll(fds, 2, timeout_ms);
    if (r <= 0) {
      if (r < 0) check_signals();
      return false;
    }
    if (fds[1].revents) {
      drain_wake();
      check_signals();
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      read_some();
      return true;
    }
    return false;
  }

  // A sequence cut short turns final once no byte followed it in time.
  int settle_pending() {
    if (dec_.pending.empty()) return -1;
    const int left = ms_until(last_byte_ + std::chrono::milliseconds(kEscTimeoutMs));
    if (left > 0 && !in_eof_) return left;
    decode({}, true);
    return -1;
  }

  void read_available() {
    for (int i = 0; i < 256 && !in_eof_ && wait_input(0); ++i) {
    }
    settle_pending();
  }

  // Waits until a key is decoded, timeout_ms passes (-1: no limit), or,
  // with stop_on_mouse, a mouse report arrives.
  void pump(int timeout_ms, bool stop_on_mouse) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
      const int esc_left = settle_pending();
      if (!keys_.empty() || (in_eof_ && dec_.pending.empty())) return;
      int wait = timeout_ms < 0 ? -1 : ms_until(end);
      if (timeout_ms >= 0 && wait == 0) return;
      if (esc_left >= 0) wait = wait < 0 ? esc_left : std::min(wait, esc_left);
      const std::size_t mouse_before = mouse_.size();
      flush();  // the screen as it stands, or a repaint a signal asked for
      wait_input(wait);
      if (stop_on_mouse && mouse_.size() > mouse_before) {
        settle_pending();
        return;
      }
    }
  }

  void write_all(std::string_view s) {
    if (out_dead_) return;
    while (!s.empty()) {
      const ssize_t n = ::write(1, s.data(), s.size());
      if (n > 0) {
        s.remove_prefix(static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && errno == EAGAIN) {
        pollfd fd{1, POLLOUT, 0};
        ::poll(&fd, 1, 100);
      } else {
        out_dead_ = true;
        if (!exiting_) terminate();
        return;
      }
    }
  }

  // Gives the terminal back as the program found it.
  void restore(bool normal_end) {
    if (exiting_) return;
    exiting_ = true;
    if (!suspended_) {
      if (normal_end) flush();
      if (out_esc_) {
        std::string s = undo_settings();
        s += "\x1b[?25h";
        if (top_ && img_->mode == kModeText3) {
          if (has_alt_) {
            s += "\x1b[?1049l";
            // The screen was meant to stay: its text goes to the normal screen.
            if (normal_end) s += image_plain_text(*img_);
          } else {
            s += "\x1b[25;1H\r\n";  // the screen stays; the prompt goes below it
          }
        }
        write_all(s);
      }
      leave_raw();
    }
    out_.clear();
  }

  ScreenImage* img_ = nullptr;
  ScreenImage local_{};
  int image_fd_ = -1;  // the shared image's descriptor, -1 when there is none
  bool top_ = true;
  bool in_tty_ = false;
  bool out_esc_ = false;
  bool out_dead_ = false;
  bool shape_ok_ = true;
  bool has_alt_ = true;
  std::string term_name_;
  termios saved_{};
  bool have_saved_ = false;
  bool raw_ = false;
  bool suspended_ = false;
  bool exiting_ = false;
  bool autowrap_off_ = false;
  bool shape_set_ = false;
  int wake_r_ = -1;
  int term_rows_ = kRows;
  int term_cols_ = kCols;
  bool small_shown_ = false;
  std::string out_;
  Frame shown_{};
  Frame want_{};
  bool shown_valid_ = false;
  bool stream_valid_ = false;
  int stream_row_ = 0;
  int stream_col_ = 0;
  bool mouse_wanted_ = false;
  bool mouse_active_ = false;
  bool pointer_shown_ = false;
  int pointer_row_ = 0;
  int pointer_col_ = 0;
  DecoderState dec_;
  std::deque<Key> keys_;
  std::deque<MouseReport> mouse_;
  Clock::time_point last_byte_{};
  bool in_eof_ = false;
};

Terminal& T() {
  static Terminal t;
  return t;
}

}  // namespace

ScreenImage& term_screen() { return T().img(); }
std::uint8_t& term_text_attr() { return T().attr; }
void term_set_mode(int mode) { T().set_mode(mode); }
bool term_line_mode() { return T().line_mode(); }
void term_line_text(std::string_view plain, std::uint8_t attr) { T().line_text(plain, attr); }
void term_line_clear() { T().line_clear(); }
void term_line_cursor(int row) { T().line_cursor(row); }
void term_cursor_shape_changed() { T().cursor_shape_changed(); }
void term_flush() { T().flush(); }
bool term_key_waiting() { return T().key_waiting(); }
Key term_read_key() { return T().read_key(); }
Key term_peek_key(bool& ok) { return T().peek_key(ok); }
void term_delay(unsigned ms) { T().delay(ms); }
void term_bell() { T().bell(); }
void term_share_image(bool share) { T().share_image(share); }
void term_suspend() { T().suspend(); }
void term_resume() { T().resume(); }

std::vector<MouseReport> take_mouse_reports() { return T().take_mouse(); }
bool terminal_can_report_mouse() { return T().can_report_mouse(); }
void set_mouse_reporting(bool on) { T().set_mouse(on); }
void set_pointer_overlay(bool shown, int row, int col) { T().set_pointer(shown, row, col); }

}  // namespace kv::platform
