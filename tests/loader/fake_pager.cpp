// Test program: a pager as less is one, or man with such a pager under it.
//
//   fake_pager pager        reads keys in raw mode (signals on) until 'q';
//                           on SIGTSTP its handler gives the terminal back,
//                           waits a little and stops itself, as pagers do
//   fake_pager man          forks such a pager into its own process group
//                           and waits for it (stopping on Ctrl-Z as man does)
//   fake_pager man-ignoring the same with SIGTSTP ignored, so that only the
//                           pager stops
//
// Each pager appends "start PID" and "end PID" to pager.log in the current
// directory.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

termios g_saved{};
termios g_raw{};

void put(const char* s) { (void)!::write(1, s, std::strlen(s)); }

void log_line(const char* what) {
  char line[64];
  const int n = std::snprintf(line, sizeof line, "%s %ld\n", what, static_cast<long>(::getpid()));
  const int fd = ::open("pager.log", O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  (void)!::write(fd, line, static_cast<std::size_t>(n));
  ::close(fd);
}

extern "C" void on_tstp(int);

// The Ctrl-Z handler, raw mode and the pager's own screen, as less takes them.
void take_the_screen() {
  struct sigaction sa {};
  sa.sa_handler = on_tstp;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGTSTP, &sa, nullptr);
  ::tcsetattr(0, TCSANOW, &g_raw);
  put("\x1b[?1049hPAGER ON\r\n");
}

void on_tstp(int) {
  const int saved = errno;
  ::tcsetattr(0, TCSANOW, &g_saved);
  put("\x1b[?1049l");
  // A pager's clean-up takes a while; how long differs from stop to stop.
  timespec t{0, (static_cast<long>(::getpid()) * 7919 + std::time(nullptr)) % 3000 * 1000L};
  ::nanosleep(&t, nullptr);
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  ::kill(::getpid(), SIGTSTP);
  // Continued.
  ::sigprocmask(SIG_BLOCK, &tstp, nullptr);
  take_the_screen();
  errno = saved;
}

int pager() {
  log_line("start");
  ::tcgetattr(0, &g_saved);
  g_raw = g_saved;
  g_raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);  // ISIG stays, as in less
  g_raw.c_cc[VMIN] = 1;
  g_raw.c_cc[VTIME] = 0;
  take_the_screen();
  for (;;) {
    char c = 0;
    const ssize_t n = ::read(0, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == 'q') break;
  }
  ::signal(SIGTSTP, SIG_IGN);
  ::tcsetattr(0, TCSANOW, &g_saved);
  put("\x1b[?1049l");
  log_line("end");
  return 0;
}

int man(char* self, bool ignoring) {
  if (ignoring) ::signal(SIGTSTP, SIG_IGN);
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGTSTP, SIG_DFL);
    char* args[] = {self, const_cast<char*>("pager"), nullptr};
    ::execv("/proc/self/exe", args);
    ::_exit(127);
  }
  if (child < 0) return 2;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
}

}  // namespace

int main(int argc, char** argv) {
  const char* how = argc > 1 ? argv[1] : "pager";
  if (std::strcmp(how, "man") == 0) return man(argv[0], false);
  if (std::strcmp(how, "man-ignoring") == 0) return man(argv[0], true);
  return pager();
}
