// The terminal device under the coordinator: signals, raw mode, writes.
#include "platform/terminal/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform/files/trace.h"
#include "platform/pc/screen.h"

namespace kv::platform {

namespace {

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

int make_wake_pipe() {
  int p[2];
  if (::pipe2(p, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  g_wake_fd = p[1];
  return p[0];
}

// Keys come from the terminal: standard input when it is one, else the
// controlling terminal, as dialog and fzf do, so that a program fed
// through a pipe still hears the user.  Only without a controlling
// terminal are standard input's bytes the keys.
int open_key_input() {
  if (::isatty(0) == 1) return 0;
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0 && ::isatty(fd) == 1) return fd;
  if (fd >= 0) ::close(fd);
  return 0;
}

bool take(volatile std::sig_atomic_t& flag) {
  if (!flag) return false;
  flag = 0;
  return true;
}

}  // namespace

Tty::Tty() : wake_r_(make_wake_pipe()), in_fd_(open_key_input()) { in_tty_ = ::isatty(in_fd_) == 1; }

void Tty::save_settings() {
  if (in_tty_ && ::tcgetattr(in_fd_, &saved_) == 0)
    have_saved_ = true;
  else
    in_tty_ = false;
}

void Tty::make_raw() {
  if (!have_saved_) return;
  termios t = saved_;
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (::tcsetattr(in_fd_, TCSANOW, &t) == 0) raw_ = true;
  trace_note(raw_ ? "raw mode on" : "raw mode refused");
}

void Tty::leave_raw() {
  if (raw_) {
    ::tcsetattr(in_fd_, TCSANOW, &saved_);
    trace_note("raw mode off: the settings found");
  }
  raw_ = false;
}

void Tty::foreground_to_session() {
  if (!in_tty_ || ::tcgetpgrp(in_fd_) != ::getpgrp()) return;
  const pid_t leader = ::getsid(0);
  if (leader <= 0 || leader == ::getpgrp()) return;
  sigset_t ttou, saved;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  ::sigprocmask(SIG_BLOCK, &ttou, &saved);
  ::tcsetpgrp(in_fd_, leader);
  ::sigprocmask(SIG_SETMASK, &saved, nullptr);
}

void Tty::catch_signals() {
  // A signal the program was started with ignored stays ignored.
  for (int s : {SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGTSTP, SIGWINCH, SIGCONT}) {
    struct sigaction old {};
    if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    catch_signal(s);
  }
}

bool Tty::take_winch() { return take(g_winch); }
bool Tty::take_cont() { return take(g_cont); }
bool Tty::take_tstp() { return take(g_tstp); }
int Tty::quit_signal() const { return g_quit_signal; }
void Tty::clear_quit() { g_quit_signal = 0; }

void Tty::drop_child_signals() {
  if (g_quit_signal == SIGINT || g_quit_signal == SIGQUIT) g_quit_signal = 0;
  g_tstp = 0;
  g_cont = 0;
}

void Tty::stop_self() {
  ::signal(SIGTSTP, SIG_DFL);
  ::raise(SIGTSTP);
  catch_signal(SIGTSTP);
}

extern "C" void on_alarm(int) {}

void Tty::cut_writes_after(unsigned seconds) {
  struct sigaction sa {};
  sa.sa_handler = on_alarm;  // no restart: the write returns
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGALRM, &sa, nullptr);
  ::alarm(seconds);
}

void Tty::die_of(int sig) {
  ::signal(sig, SIG_DFL);
  ::raise(sig);
  ::_exit(128 + sig);
}

void Tty::drain_wake() {
  char b[64];
  while (::read(wake_r_, b, sizeof b) > 0) {
  }
}

bool Tty::wait_wake(int timeout_ms) {
  pollfd fd{wake_r_, POLLIN, 0};
  if (::poll(&fd, 1, timeout_ms) <= 0) return false;
  drain_wake();
  return true;
}

void Tty::size(int& rows, int& cols) const {
  winsize ws {};
  rows = kRows;
  cols = kCols;
  if (::ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows = ws.ws_row;
    cols = ws.ws_col;
  }
}

bool Tty::write_all(std::string_view s) {
  if (gone_) return true;
  trace_out(s);
  while (!s.empty()) {
    const ssize_t n = ::write(1, s.data(), s.size());
    // A signal to end that cut a write short, as it does one waiting for a
    // terminal that takes nothing: what is left is dropped.
    const bool cut = (n < 0 && errno == EINTR) || (n > 0 && static_cast<std::size_t>(n) < s.size());
    if (cut && g_quit_signal != 0) {
      gone_ = true;
      trace_note("a signal to end cut a write short: no more output");
      return false;
    }
    if (n > 0) {
      s.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd fd{1, POLLOUT, 0};
      ::poll(&fd, 1, 100);
    } else {
      gone_ = true;
      trace_note("the terminal takes no more output");
      return false;
    }
  }
  return true;
}

}  // namespace kv::platform
